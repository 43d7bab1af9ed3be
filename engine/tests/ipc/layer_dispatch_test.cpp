#include <fstream>
#include <ostream>

#include "dispatch_fixture.hpp"
#include "switcher/switcher.hpp"

// "layer.add" and "layer.patch": the switcher changed at once, the replies,
// the announcements, linked layers and the documents a timeline source needs.

namespace dispatch_test {
namespace {

using Source = compositor::LayerSource;
using switcher::BusType;

constexpr std::string_view kSolid = R"({"type":"solid","color":[1,0,0,1]})";

std::string add_line(std::string_view screen, std::string_view bus, std::string_view source,
                     std::string_view extra = "") {
    std::string line = R"({"cmd":"layer.add","screen_id":")";
    line.append(screen);
    line.append(R"(","bus":")");
    line.append(bus);
    line.append(R"(","source":)");
    line.append(source);
    line.append(extra);
    line.push_back('}');
    return line;
}

std::string text_source(std::string_view text, std::string_view instance_id) {
    std::string source = R"({"type":"text","text":")";
    source.append(text);
    source.append(R"(","instance_id":")");
    source.append(instance_id);
    source.append(
        R"(","font_family":"Sans","font_size":48,"font_weight":"Bold","text_color":[1,1,1,1],"background_color":[0,0,0,0],"alignment":"middle","line_spacing":1,"padding":0})");
    return source;
}

class LayerCommands : public DispatchTest {
protected:
    std::string add(std::string_view screen, BusType bus, Source source) {
        return *state->switching.switcher.write()->add_layer(screen, bus, std::move(source));
    }
    switcher::Layer layer(std::string_view screen, BusType bus, std::string_view id) {
        const auto switcher = state->switching.switcher.read();
        const switcher::Layer* found = switcher->get_layer(screen, bus, id);
        return found != nullptr ? *found : switcher::Layer{};
    }
    std::vector<std::string> patched_layers() {
        std::vector<std::string> patched;
        for (const ipc::IpcEvent& event : take_events()) {
            if (const auto* layer_patched = std::get_if<ipc::LayerPatchedEvent>(&event.kind)) {
                std::string address = layer_patched->screen_id;
                address.append("/").append(layer_patched->bus).append("/").append(layer_patched->layer_id);
                patched.push_back(std::move(address));
            }
        }
        return patched;
    }
};

TEST_F(LayerCommands, AddAnswersTheNewIdAndAnnouncesTheBus) {
    const nlohmann::json first = run(add_line("main", "pvw", kSolid, R"(,"message_id":4)"));
    EXPECT_EQ(first, nlohmann::json::parse(
                         R"({"type":"layer_added","screen_id":"main","bus":"pvw","layer_id":"L1","message_id":4})"));
    EXPECT_EQ(bus_changes(), (std::vector<std::pair<std::string, std::string>>{{"main", "pvw"}}));
    EXPECT_EQ(run(add_line("main", "pvw", kSolid))["layer_id"], "L2");
    EXPECT_EQ(run(add_line("main", "pgm", kSolid))["layer_id"], "L1") << "ids count per bus";
    EXPECT_EQ(std::get<Source::Solid>(layer("main", BusType::pvw, "L1").source.kind).color[0], 1.0f);
}

TEST_F(LayerCommands, AddWithPatchAppliesItSilently) {
    run(add_line("main", "pgm", kSolid, R"(,"patch":{"opacity":0.5})"));
    EXPECT_EQ(layer("main", BusType::pgm, "L1").opacity, 0.5f);
    EXPECT_TRUE(patched_layers().empty());
}

struct RefusalCase {
    const char* name;
    std::string line;
    std::string message;
};
void PrintTo(const RefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

class LayerRefusals : public LayerCommands, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LayerRefusals, ChangeNothingAndAnnounceNothing) {
    state->switching.switcher.write()->create_screen("multiviewer_2");
    add("main", BusType::pgm, Source::Solid{});
    take_events();
    const auto before = state->switching.switcher.read()->screens;
    const nlohmann::json reply = run(GetParam().line);
    EXPECT_EQ(reply["type"], "error");
    EXPECT_EQ(message_of(reply), GetParam().message);
    EXPECT_EQ(state->switching.switcher.read()->screens, before);
    EXPECT_TRUE(take_events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayerRefusals,
    ::testing::Values(
        RefusalCase{"add_bus_in_capitals", add_line("main", "PVW", kSolid), "Invalid bus type"},
        RefusalCase{"add_unknown_screen", add_line("stage", "pgm", kSolid), "Screen 'stage' not found"},
        RefusalCase{"add_multiviewer_preview", add_line(" multiviewer_2 ", "pvw", kSolid),
                    "Multiviewer screen 'multiviewer_2' supports only PGM bus"},
        RefusalCase{"patch_bus_in_capitals",
                    R"({"cmd":"layer.patch","screen_id":"main","bus":"PVW","layer_id":"L1","patch":{"opacity":0.1}})",
                    "Invalid bus type"},
        RefusalCase{"patch_bus_with_blank",
                    R"({"cmd":"layer.patch","screen_id":"main","bus":" pgm","layer_id":"L1","patch":{"opacity":0.1}})",
                    "Invalid bus type"},
        RefusalCase{"patch_multiviewer_preview",
                    R"({"cmd":"layer.patch","screen_id":" multiviewer_2 ","bus":"pvw","layer_id":"L1","patch":{}})",
                    "Multiviewer screen 'multiviewer_2' supports only PGM bus"},
        RefusalCase{"patch_missing_layer",
                    R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"L9","patch":{"opacity":0.1}})",
                    "Layer patch failed: screen='main' bus='pgm' layer='L9' not found"},
        RefusalCase{"patch_layer_of_other_bus",
                    R"({"cmd":"layer.patch","screen_id":"main","bus":"pvw","layer_id":"L1","patch":{"opacity":0.1}})",
                    "Layer patch failed: screen='main' bus='pvw' layer='L1' not found"},
        RefusalCase{"patch_missing_screen",
                    R"({"cmd":"layer.patch","screen_id":"stage","bus":"pgm","layer_id":"L1","patch":{"opacity":0.1}})",
                    "Layer patch failed: screen='stage' bus='pgm' layer='L1' not found"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(LayerCommands, PatchChangesOnlyWhatItCarries) {
    add("main", BusType::pgm, Source::Solid{});
    switcher::Layer expected = layer("main", BusType::pgm, "L1");
    const nlohmann::json reply = run(
        R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"L1","patch":{"opacity":0.25,"transform":{"rotation":1.5}},"message_id":3})");
    EXPECT_EQ(reply, nlohmann::json::parse(R"({"type":"ok","message":"Layer L1 updated","message_id":3})"));
    expected.opacity = 0.25f;
    expected.transform.rotation = 1.5f;
    EXPECT_EQ(layer("main", BusType::pgm, "L1"), expected);
    EXPECT_EQ(patched_layers(), std::vector<std::string>{"main/pgm/L1"});
}

TEST_F(LayerCommands, PatchTakesTheCommandSourceOnlyWithoutOneInThePatch) {
    add("main", BusType::pgm, Source::Solid{});
    run(R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"L1","source":{"type":"video","video_id":"clip"}})");
    EXPECT_EQ(layer("main", BusType::pgm, "L1").source, Source(Source::Video{"clip"}));
    run(R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"L1","patch":{"source":{"type":"image","image_id":"still"}},"source":{"type":"video","video_id":"other"}})");
    EXPECT_EQ(layer("main", BusType::pgm, "L1").source, Source(Source::Image{"still"}));
}

TEST_F(LayerCommands, TextLayersOfOneInstanceFollowAPatch) {
    state->switching.switcher.write()->create_screen("stage");
    add("main", BusType::pgm, Source::Text{.text = "a", .instance_id = "lower-third"});
    add("stage", BusType::pvw, Source::Text{.text = "a", .instance_id = "lower-third"});
    add("stage", BusType::pgm, Source::Text{.text = "a", .instance_id = " lower-third "});
    add("stage", BusType::pgm, Source::Text{.text = "a", .instance_id = "other"});
    std::string line = R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"L1","patch":{"source":)";
    line.append(text_source("News", " lower-third "));
    line.append("}}");
    ASSERT_EQ(run(line)["type"], "ok");
    EXPECT_EQ(std::get<Source::Text>(layer("stage", BusType::pvw, "L1").source.kind).text, "News");
    EXPECT_EQ(std::get<Source::Text>(layer("stage", BusType::pgm, "L1").source.kind).text, "a")
        << "stored instance ids are compared as they are";
    EXPECT_EQ(std::get<Source::Text>(layer("stage", BusType::pgm, "L2").source.kind).text, "a");
    EXPECT_EQ(patched_layers(), (std::vector<std::string>{"main/pgm/L1", "stage/pvw/L1"}));
}

TEST_F(LayerCommands, LiveSourceVolumeFollowsOnTheSameScreenOnly) {
    state->switching.switcher.write()->create_screen("stage");
    for (auto [screen, bus] : {std::pair{"main", BusType::pgm}, {"main", BusType::pvw}, {"stage", BusType::pgm}}) {
        add(screen, bus, Source::Capture{.capture_id = "cam"});
    }
    ASSERT_TRUE(layer("main", BusType::pgm, "L1").effects.audio.mute) << "a capture layer starts muted";
    state->switching.switcher.write()->get_layer("main", BusType::pvw, "L1")->effects.audio.gain_db = 6.0f;
    const std::string tiny =
        R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"L1","patch":{"effects":{"audio":{"volume":1.0000001,"mute":true,"gain_db":0,"eq_low":0,"eq_mid":0,"eq_high":0}}}})";
    run(tiny);
    EXPECT_EQ(patched_layers(), std::vector<std::string>{"main/pgm/L1"}) << "a change within epsilon is none";

    run(R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"L1","patch":{"effects":{"audio":{"volume":0.5,"mute":false,"gain_db":0,"eq_low":0,"eq_mid":0,"eq_high":0}}}})");
    const effects::AudioEffect follower = layer("main", BusType::pvw, "L1").effects.audio;
    EXPECT_EQ(follower.volume, 0.5f);
    EXPECT_FALSE(follower.mute);
    EXPECT_EQ(follower.gain_db, 6.0f) << "the follower keeps its own gain";
    EXPECT_EQ(layer("stage", BusType::pgm, "L1").effects.audio.volume, 1.0f);
    EXPECT_EQ(patched_layers(), (std::vector<std::string>{"main/pgm/L1", "main/pvw/L1"}));
}

TEST_F(LayerCommands, SourcesAreNormalisedBeforeTheyAreStored) {
    Source::Timer running;
    running.duration_seconds = 90.0f;
    add("main", BusType::pvw, running);
    run(add_line("main", "pgm", R"({"type":"timer","duration_seconds":5})"));
    auto timer = std::get<Source::Timer>(layer("main", BusType::pgm, "L1").source.kind);
    EXPECT_EQ(timer.duration_seconds, 90.0f) << "a new timer joins the running one";
    EXPECT_EQ(timer.instance_id, "orvane_global_timer");

    run(add_line("main", "pgm", R"({"type":"screen","source_screen_id":"stage","source_bus":" PVW "})"));
    run(add_line("main", "pgm", R"({"type":"screen","source_screen_id":"multiviewer","source_bus":"pvw"})"));
    run(add_line("main", "pgm", R"({"type":"screen","source_screen_id":"stage","source_bus":"mix"})"));
    EXPECT_EQ(std::get<Source::Screen>(layer("main", BusType::pgm, "L2").source.kind).source_bus, "pvw");
    EXPECT_EQ(std::get<Source::Screen>(layer("main", BusType::pgm, "L3").source.kind).source_bus, "pgm");
    EXPECT_EQ(std::get<Source::Screen>(layer("main", BusType::pgm, "L4").source.kind).source_bus, "pgm");
}

TEST_F(LayerCommands, TimelineSourcesQueueTheirDocuments) {
    std::filesystem::create_directories(media / "Timelines");
    std::ofstream(media / "Timelines" / "show.ovtl") << R"({"id":"x","name":"","tracks":[]})";
    std::filesystem::create_directories(media / "Grids");
    std::ofstream(media / "Grids" / "wall.grid") << R"({"id":"wall","layers":[]})";
    state->switching.switcher.write()->create_screen("__grid_preview_wall");

    run(add_line("main", "pgm", R"({"type":"timeline","timeline_id":" show.OVTL "})"));
    run(add_line("__grid_preview_wall", "pgm", R"({"type":"timeline","timeline_id":"grid:wall"})"));
    run(add_line("main", "pgm", R"({"type":"timeline","timeline_id":"grid:   "})"));
    run(add_line("main", "pgm", R"({"type":"timeline","timeline_id":"missing"})"));
    run(add_line("main", "pgm", R"({"type":"timeline","timeline_id":"../../etc/passwd"})"));
    run(add_line("main", "pgm", R"({"type":"timeline","timeline_id":"show"})", R"(,"skip_source_setup":true)"));
    ASSERT_TRUE(background_work_done());

    const auto timelines = state->requests.timeline_requests.take_all();
    ASSERT_EQ(timelines.size(), 1u);
    EXPECT_EQ(timelines[0].kind, timeline::TimelineRequest::Kind::load);
    EXPECT_EQ(timelines[0].timeline_id, "show");
    EXPECT_EQ(timelines[0].document.name, "show");
    const auto grids = state->requests.grid_requests.take_all();
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].grid_id, "wall");
    EXPECT_FALSE(grids[0].apply_autostart) << "an internal preview screen never autostarts its grid";
}

TEST_F(LayerCommands, PatchQueuesTheDocumentEvenForAMissingLayer) {
    std::filesystem::create_directories(media / "Timelines");
    std::ofstream(media / "Timelines" / "show.ovtl") << R"({"name":"Show"})";
    const nlohmann::json reply = run(
        R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"L7","source":{"type":"timeline","timeline_id":"show"}})");
    EXPECT_EQ(reply["type"], "error");
    ASSERT_TRUE(background_work_done());
    const auto timelines = state->requests.timeline_requests.take_all();
    ASSERT_EQ(timelines.size(), 1u);
    EXPECT_EQ(timelines[0].document.name, "Show");
}

TEST_F(LayerCommands, MultiviewerLayoutsArePersisted) {
    state->switching.switcher.write()->create_screen("multiviewer");
    state->persisted.settings.write()->switcher_screens.push_back("multiviewer");
    ASSERT_EQ(run(add_line("multiviewer", "pgm", kSolid))["type"], "layer_added");
    const auto stored = state->persisted.settings.read()->multiviewer_screens;
    ASSERT_EQ(stored.count("multiviewer"), 1u);
    EXPECT_EQ(stored.at("multiviewer").pgm_layers.size(), 1u);
    // The document is written by the settings writer, off the command's locks.
    ASSERT_TRUE(state->persisted.settings_writer.flush());
    auto saved = settings::AppSettings::load(home.string());
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(saved->multiviewer_screens.count("multiviewer"), 1u);
}

}  // namespace
}  // namespace dispatch_test
