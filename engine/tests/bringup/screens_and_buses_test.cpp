// Screens, buses and viewports through the real engine binary: creating,
// renaming and deleting screens, reading and annotating buses, fading a bus
// to black, and removing layers with what only they used.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <png.h>

#include "../webserver/web_clients.hpp"
#include "platform/av/test_clips.hpp"
#include "running_engine.hpp"

namespace {

using namespace bringup;
using json = nlohmann::json;
namespace fs = std::filesystem;
using support::LineClient;

// One engine, one control connection, and the raw replies it reads.
class Session {
public:
    explicit Session(std::map<std::string, std::optional<std::string>> env = {}) : engine_(std::move(env)) {
        EXPECT_TRUE(await_connectable(engine_.control_port, 20s));
        client_ = std::make_unique<LineClient>(engine_.control_port);
    }

    // The reply line exactly as the engine wrote it.
    std::string ask_raw(const std::string& line) {
        EXPECT_TRUE(client_->send(line + "\n"));
        return client_->read_reply(20s).value_or("");
    }
    // Several lines in one write, then their replies in order.
    std::vector<std::string> ask_all(const std::string& lines, int count) {
        EXPECT_TRUE(client_->send(lines));
        std::vector<std::string> replies;
        for (int i = 0; i < count; ++i) replies.push_back(client_->read_reply(20s).value_or(""));
        return replies;
    }
    json ask(const json& command) { return json::parse(ask_raw(command.dump()), nullptr, false); }

    std::optional<json> await_event(std::string_view name) {
        return await_json(*client_, [&](const json& value) { return is_event(value, name); }, 10s);
    }
    // The announcement for one bus: another bus's, from an earlier command,
    // may still be on its way when the machine is loaded.
    std::optional<json> await_bus_event(std::string_view name, std::string_view bus) {
        return await_json(
            *client_, [&](const json& value) { return is_event(value, name) && value.value("bus", "") == bus; }, 10s);
    }
    // Telemetry goes out from inside the tick: after three, at least one
    // whole tick began after everything sent before.
    void await_ticks() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(await_event("telemetry_update").has_value()) << "the frame loop stopped";
        }
    }

    json settings_file() const {
        std::ifstream file(settings::AppSettings::settings_file(engine_.home));
        return json::parse(file, nullptr, false);
    }

    RunningEngine& engine() { return engine_; }

private:
    RunningEngine engine_;
    std::unique_ptr<LineClient> client_;
};

json screen_info(const std::string& id) {
    return {{"id", id}, {"output_enabled", true}, {"transition_active", false}, {"transition_progress", 0.0}};
}

bool is_error_reply(const json& reply) { return !reply.is_object() || reply.value("type", "") == "error"; }

json ok(const std::string& message) { return {{"type", "ok"}, {"message", message}}; }
json error(const std::string& message) { return {{"type", "error"}, {"message", message}}; }

TEST(ScreensAndBuses, CreateAndDeleteNumberScreensAndPersistOnlyRealOnes) {
    Session session;
    struct Step {
        json command;
        json expected;
    };
    const Step steps[] = {
        {{{"cmd", "screen.create"}}, {{"type", "screen_created"}, {"screen", screen_info("screen2")}}},
        {{{"cmd", "screen.create"}, {"message_id", 5}},
         {{"type", "screen_created"}, {"screen", screen_info("screen3")}, {"message_id", 5}}},
        {{{"cmd", "screen.delete"}, {"screen_id", " screen2 "}}, {{"type", "screen_deleted"}, {"screen_id", "screen2"}}},
        {{{"cmd", "screen.create"}}, {{"type", "screen_created"}, {"screen", screen_info("screen2")}}},
        {{{"cmd", "screen.create"}, {"screen_id", "  "}}, error("Screen ID cannot be empty")},
        {{{"cmd", "screen.create"}, {"screen_id", " screen3"}}, error("Screen 'screen3' already exists")},
        {{{"cmd", "screen.create"}, {"screen_id", " __grid_program_g "}},
         {{"type", "screen_created"}, {"screen", screen_info("__grid_program_g")}}},
        {{{"cmd", "screen.create"}, {"screen_id", "__grid_preview_g"}},
         {{"type", "screen_created"}, {"screen", screen_info("__grid_preview_g")}}},
        {{{"cmd", "screen.delete"}, {"screen_id", " main "}}, error("Default screen cannot be deleted")},
        {{{"cmd", "screen.delete"}, {"screen_id", "ghost"}, {"message_id", 9}},
         {{"type", "error"}, {"message", "Screen 'ghost' not found"}, {"message_id", 9}}},
        {{{"cmd", "screen.delete"}, {"screen_id", ""}}, error("Screen ID cannot be empty")},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(session.ask(step.command), step.expected) << step.command.dump();
    }

    // Program screens of the editors are not listed; their previews are, and the default screen comes first.
    json listed = json::array();
    for (const char* id : {"main", "__grid_preview_g", "screen2", "screen3"}) listed.push_back(screen_info(id));
    EXPECT_EQ(session.ask({{"cmd", "screens.list"}, {"message_id", 3}}),
              (json{{"type", "screens_list"}, {"screens", listed}, {"message_id", 3}}));
    EXPECT_EQ(session.settings_file().value("switcher_screens", json()), (json{"main", "screen2", "screen3"}));

    // A deleted screen's viewport switches go with it: a new screen of that id starts clean.
    EXPECT_EQ(session.ask({{"cmd", "viewport.set"}, {"screen_id", "screen3"}, {"bus", "pgm"}, {"ftb", true}})["type"],
              "ok");
    EXPECT_EQ(session.ask({{"cmd", "screen.delete"}, {"screen_id", "screen3"}})["type"], "screen_deleted");
    EXPECT_EQ(session.ask({{"cmd", "screen.create"}, {"screen_id", "screen3"}})["type"], "screen_created");
    const json bus = session.ask({{"cmd", "bus.get"}, {"screen_id", "screen3"}, {"bus", "pgm"}});
    EXPECT_EQ(bus.value("ftb", true), false) << bus.dump();
}

TEST(ScreensAndBuses, RenameCarriesSourcesAndViewportSwitches) {
    Session session;
    ASSERT_EQ(session.ask({{"cmd", "screen.create"}})["type"], "screen_created");
    EXPECT_EQ(session.ask({{"cmd", "layer.add"},
                           {"screen_id", "main"},
                           {"bus", "pvw"},
                           {"source", {{"type", "screen"}, {"source_screen_id", "screen2"}, {"source_bus", "pgm"}}}})["type"],
              "layer_added");
    EXPECT_EQ(session.ask({{"cmd", "viewport.set"}, {"screen_id", "screen2"}, {"bus", "pvw"}, {"freeze", true}})["type"],
              "ok");
    EXPECT_EQ(session.ask({{"cmd", "screen.rename"}, {"screen_id", "screen2"}, {"new_screen_id", "stage"}}),
              (json{{"type", "screen_renamed"}, {"old_screen_id", "screen2"}, {"screen", screen_info("stage")}}));
    EXPECT_EQ(session.ask({{"cmd", "screen.rename"}, {"screen_id", "main"}, {"new_screen_id", "x"}}),
              error("Default screen cannot be renamed"));

    const json main_pvw = session.ask({{"cmd", "bus.get"}, {"screen_id", "main"}, {"bus", "pvw"}});
    ASSERT_EQ(main_pvw.value("layers", json()).size(), 1u) << main_pvw.dump();
    EXPECT_EQ(main_pvw["layers"][0]["source"]["source_screen_id"], "stage");
    const json stage = session.ask({{"cmd", "bus.get"}, {"screen_id", "stage"}, {"bus", "pvw"}});
    EXPECT_EQ(stage.value("freeze", false), true) << stage.dump();
    EXPECT_EQ(session.ask({{"cmd", "bus.get"}, {"screen_id", "screen2"}, {"bus", "pvw"}}),
              error("Screen 'screen2' not found"));
}

TEST(ScreensAndBuses, BusCommandsCheckBusThenMultiviewerThenScreen) {
    Session session;
    struct Case {
        std::string screen;
        std::string bus;
        json expected;
    };
    const Case cases[] = {
        {"main", "PGM", error("Invalid bus type")},
        {"main", " pgm", error("Invalid bus type")},
        {"ghost", "mix", error("Invalid bus type")},
        {"multiviewer", "pvw", error("Multiviewer screen 'multiviewer' supports only PGM bus")},
        {" MultiViewer_2 ", "pvw", error("Multiviewer screen 'MultiViewer_2' supports only PGM bus")},
        {"ghost", "pgm", error("Screen 'ghost' not found")},
        {" main", "pgm", error("Screen ' main' not found")},
    };
    for (const char* cmd : {"bus.get", "bus.note_set", "viewport.set", "viewport.capture"}) {
        for (const Case& c : cases) {
            EXPECT_EQ(session.ask({{"cmd", cmd}, {"screen_id", c.screen}, {"bus", c.bus}}), c.expected)
                << cmd << " '" << c.screen << "' '" << c.bus << "'";
        }
    }

    // Members in name order; no note member while the bus has none.
    EXPECT_EQ(session.ask_raw(R"({"cmd":"bus.get","screen_id":"main","bus":"pgm","message_id":4})"),
              R"({"bus":"pgm","freeze":false,"ftb":false,"layers":[],"message_id":4,"screen_id":"main","type":"bus_data"})");
}

TEST(ScreensAndBuses, NoteIsTrimmedCutOnCharactersAndAnnounced) {
    Session session;
    // 300 characters of two bytes each, padded with blanks.
    std::string long_note = "  ";
    for (int i = 0; i < 300; ++i) long_note += "\xc3\xa9";
    long_note += "  ";
    std::string first_280;
    for (int i = 0; i < 280; ++i) first_280 += "\xc3\xa9";

    struct Case {
        const char* name;
        std::optional<std::string> note;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"padded", " cue 4 ", "cue 4"},
        {"long", long_note, first_280},
        {"blank", "   ", std::nullopt},
        {"set again", "x", "x"},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        json command = {{"cmd", "bus.note_set"}, {"screen_id", "main"}, {"bus", "pvw"}};
        if (c.note) command["note"] = *c.note;
        EXPECT_EQ(session.ask(command), ok("Updated PVW note on screen 'main'")) << c.name;
        const auto announced = session.await_event("bus_layers_changed");
        ASSERT_TRUE(announced.has_value()) << c.name;
        EXPECT_EQ(*announced, (json{{"event", "bus_layers_changed"}, {"screen_id", "main"}, {"bus", "pvw"}}));
        const json bus = session.ask({{"cmd", "bus.get"}, {"screen_id", "main"}, {"bus", "pvw"}});
        if (c.stored) {
            EXPECT_EQ(bus.value("note", ""), *c.stored) << c.name;
        } else {
            EXPECT_FALSE(bus.contains("note")) << c.name << ": " << bus.dump();
        }
    }
}

TEST(ScreensAndBuses, ViewportSwitchesKeepWhatIsNotGiven) {
    Session session;
    struct Step {
        std::optional<bool> ftb;
        std::optional<bool> freeze;
        bool ftb_after;
        bool freeze_after;
    };
    const Step steps[] = {
        {std::nullopt, std::nullopt, false, false},
        {true, std::nullopt, true, false},
        {std::nullopt, true, true, true},
        {false, std::nullopt, false, true},
        {std::nullopt, false, false, false},
    };
    for (const Step& step : steps) {
        json command = {{"cmd", "viewport.set"}, {"screen_id", "main"}, {"bus", "pgm"}};
        if (step.ftb) command["ftb"] = *step.ftb;
        if (step.freeze) command["freeze"] = *step.freeze;
        std::string message = "Updated viewport state for main PGM (ftb=";
        message += step.ftb_after ? "true" : "false";
        message += ", freeze=";
        message += step.freeze_after ? "true)" : "false)";
        EXPECT_EQ(session.ask(command), ok(message)) << command.dump();
        EXPECT_EQ(session.await_event("viewport_state_changed"),
                  (json{{"event", "viewport_state_changed"},
                        {"screen_id", "main"},
                        {"bus", "pgm"},
                        {"ftb", step.ftb_after},
                        {"freeze", step.freeze_after}}));
        const json bus = session.ask({{"cmd", "bus.get"}, {"screen_id", "main"}, {"bus", "pgm"}});
        EXPECT_EQ(bus.value("ftb", !step.ftb_after), step.ftb_after) << command.dump();
        EXPECT_EQ(bus.value("freeze", !step.freeze_after), step.freeze_after) << command.dump();
    }
}

// The program's centre, polled until `wanted` holds or the ticks run out.
bool program_becomes(Session& session, std::uint32_t surface, const std::function<bool(bool black)>& wanted) {
    for (int round = 0; round < 40; ++round) {
        session.await_ticks();
        const auto pixel = centre_pixel(surface);
        if (pixel && wanted((*pixel)[0] < 8 && (*pixel)[1] < 8 && (*pixel)[2] < 8)) return true;
    }
    return false;
}

TEST(ScreensAndBuses, LayerRemoveUnloadsAClipOnlyWithItsLastLayer) {
    Session session;
    const fs::path media = settings::AppSettings::media_dir(session.engine().home);
    fs::create_directories(media);
    fs::copy_file(test_clips::h264(), media / "colours.mp4");
    const auto surface = await_program_surface_id(*session.engine().process);
    ASSERT_TRUE(surface.has_value());

    ASSERT_EQ(session.ask({{"cmd", "video.load"}, {"video_id", "clip"}, {"path", (media / "colours.mp4").string()}})["type"],
              "ok");
    const json add = {{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pgm"},
                      {"source", {{"type", "video"}, {"video_id", "clip"}}}};
    ASSERT_EQ(session.ask(add)["layer_id"], "L1");
    ASSERT_EQ(session.ask(add)["layer_id"], "L2");
    ASSERT_TRUE(program_becomes(session, *surface, [](bool black) { return !black; })) << "the clip never showed";

    // On the other bus only: not found here, and nothing changes.
    ASSERT_EQ(session.ask({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                           {"source", {{"type", "solid"}, {"color", {0, 0, 1, 1}}}}})["layer_id"],
              "L1");
    EXPECT_EQ(session.ask({{"cmd", "layer.remove"}, {"screen_id", "main"}, {"bus", "pgm"}, {"layer_id", "L9"}}),
              error("Layer L9 not found"));
    EXPECT_EQ(session.ask({{"cmd", "layer.remove"}, {"screen_id", "main"}, {"bus", "PGM"}, {"layer_id", "L1"}}),
              error("Invalid bus type"));

    // One of two layers: the clip stays loaded and keeps showing.
    EXPECT_EQ(session.ask({{"cmd", "layer.remove"}, {"screen_id", "main"}, {"bus", "pgm"}, {"layer_id", "L1"}}),
              ok("Layer L1 removed"));
    EXPECT_EQ(session.await_bus_event("bus_layers_changed", "pgm"),
              (json{{"event", "bus_layers_changed"}, {"screen_id", "main"}, {"bus", "pgm"}}));
    session.await_ticks();
    ASSERT_TRUE(program_becomes(session, *surface, [](bool black) { return !black; }));

    // The last one: unloaded on the next tick, so a new layer of the clip shows nothing.
    EXPECT_EQ(session.ask({{"cmd", "layer.remove"}, {"screen_id", "main"}, {"bus", "pgm"}, {"layer_id", "L2"}}),
              ok("Layer L2 removed"));
    session.await_ticks();
    ASSERT_EQ(session.ask(add)["layer_id"], "L1");
    session.await_ticks();
    const auto pixel = centre_pixel(*surface);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_LT((*pixel)[0] + (*pixel)[1] + (*pixel)[2], 24) << "the clip was still loaded";
}

struct Png {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decoded with libpng itself, apart from the engine's writer.
std::optional<Png> read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Png png{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr) == 0) return std::nullopt;
    return png;
}

TEST(ScreensAndBuses, CaptureSavesWhatTheBusShowsAsAPngAtFullSize) {
    Session session;
    const auto solid = [](std::array<int, 3> rgb) {
        return json{{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pgm"},
                    {"source", {{"type", "solid"}, {"color", {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, 1.0}}}}};
    };
    const auto viewport = [](const char* flag, bool on) {
        return json{{"cmd", "viewport.set"}, {"screen_id", "main"}, {"bus", "pgm"}, {flag, on}};
    };
    const std::array<int, 3> colour{30, 20, 10};
    const std::array<int, 3> later{200, 100, 50};
    const fs::path captures = settings::AppSettings::media_dir(session.engine().home) / "Captures";

    struct Case {
        const char* name;
        std::vector<json> before;  // run, each followed by a few ticks, before the capture
        std::array<int, 4> expected;
    };
    const Case cases[] = {
        {"live", {solid(colour)}, {colour[0], colour[1], colour[2], 255}},
        {"faded to black", {viewport("ftb", true)}, {0, 0, 0, 255}},
        {"back from black", {viewport("ftb", false)}, {colour[0], colour[1], colour[2], 255}},
        // A layer added on top while frozen does not reach the capture.
        {"frozen", {viewport("freeze", true), solid(later)}, {colour[0], colour[1], colour[2], 255}},
        {"thawed", {viewport("freeze", false)}, {later[0], later[1], later[2], 255}},
    };
    std::set<std::string> saved_paths;
    for (const Case& c : cases) {
        for (const json& command : c.before) {
            ASSERT_FALSE(is_error_reply(session.ask(command))) << c.name << ": " << command.dump();
            session.await_ticks();
        }
        EXPECT_EQ(session.ask({{"cmd", "viewport.capture"}, {"screen_id", "main"}, {"bus", "pgm"}, {"message_id", 7}}),
                  (json{{"type", "ok"}, {"message", "Queued viewport capture for main PGM"}, {"message_id", 7}}));
        const auto saved = session.await_event("viewport_capture_saved");
        ASSERT_TRUE(saved.has_value()) << c.name;
        const fs::path path = saved->value("path", "");
        EXPECT_EQ(saved->value("screen_id", ""), "main");
        EXPECT_EQ(saved->value("bus", ""), "pgm");
        EXPECT_EQ(saved->value("media_id", ""), path.filename().string());
        EXPECT_EQ(path.parent_path(), captures) << c.name;
        EXPECT_TRUE(path.filename().string().starts_with("main_pgm_")) << path;
        EXPECT_TRUE(saved_paths.insert(path.string()).second) << "a capture overwrote another: " << path;

        const auto png = read_png(path);
        ASSERT_TRUE(png.has_value()) << c.name << ": " << path;
        // The composition the engine was started with.
        EXPECT_EQ(png->width, 640u);
        EXPECT_EQ(png->height, 360u);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < png->rgba.size(); i += 4) {
            for (int channel = 0; channel < 4; ++channel) {
                if (png->rgba[i + channel] != c.expected[channel]) {
                    ++wrong;
                    break;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << c.name << ": first pixel " << int(png->rgba[0]) << "," << int(png->rgba[1]) << ","
                             << int(png->rgba[2]) << "," << int(png->rgba[3]);
    }
    // Nothing half-written is left beside the captures.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(captures)) {
        EXPECT_EQ(entry.path().extension(), ".png");
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, saved_paths.size());
}

// Captures asked for together in one burst each get a file of their own.
TEST(ScreensAndBuses, CapturesInOneBurstNeverShareAFile) {
    Session session;
    constexpr int kBurst = 5;
    std::string burst;
    for (int i = 0; i < kBurst; ++i) burst += R"({"cmd":"viewport.capture","screen_id":"main","bus":"pvw"})" "\n";
    std::set<std::string> paths;
    for (const std::string& reply : session.ask_all(burst, kBurst)) {
        EXPECT_EQ(reply, R"({"message":"Queued viewport capture for main PVW","type":"ok"})");
    }
    for (int i = 0; i < kBurst; ++i) {
        const auto saved = session.await_event("viewport_capture_saved");
        ASSERT_TRUE(saved.has_value()) << "capture " << i;
        paths.insert(saved->value("path", ""));
    }
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kBurst));
    for (const std::string& path : paths) EXPECT_TRUE(read_png(path).has_value()) << path;
}

std::int64_t unix_ms_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A take restarts a timer that reaches the programme for the first time and
// leaves one that is already showing there counting on.
TEST(ScreensAndBuses, TakeRestartsOnlyTimersNewToTheProgram) {
    Session session;
    ASSERT_EQ(session.ask({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pvw"},
                           {"source", {{"type", "timer"}, {"mode", "stopwatch"}, {"elapsed_seconds", 100.0},
                                       {"running", false}, {"reference_unix_ms", 5}}}})["type"],
              "layer_added");
    EngineProcess& process = *session.engine().process;
    const auto timer_on_program = [&] {
        const json bus = session.ask({{"cmd", "bus.get"}, {"screen_id", "main"}, {"bus", "pgm"}});
        return bus.value("layers", json::array()).empty() ? json() : bus["layers"][0]["source"];
    };

    struct Step {
        const char* name;
        const char* before_take;  // a switcher command run first, or none
        std::size_t armed_lines;  // "armed" lines after the take
        bool restarted;
    };
    const Step steps[] = {
        {"timer only on preview", nullptr, 1, true},
        {"the same timer on both buses", "switcher.copy", 1, false},
    };
    json previous;
    std::size_t takes = 0;
    for (const Step& step : steps) {
        if (step.before_take) {
            ASSERT_EQ(session.ask({{"cmd", step.before_take}, {"screen_id", "main"}})["type"], "ok") << step.name;
        }
        const std::int64_t asked_at = unix_ms_now();
        ASSERT_EQ(session.ask({{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}})["type"], "ok");
        ++takes;
        // Every take writes this line once; its count tells that this one ran.
        ASSERT_TRUE(support::wait_until(
            [&] { return count_occurrences(process.out() + process.err(), "[Switcher] TAKE - Processing") >= takes; },
            20s, 10ms))
            << step.name;
        session.await_ticks();
        EXPECT_EQ(count_occurrences(process.out() + process.err(), "[Switcher] TAKE - armed 1 promoted timer(s)"),
                  step.armed_lines)
            << step.name;
        const json timer = timer_on_program();
        ASSERT_TRUE(timer.is_object()) << step.name;
        if (step.restarted) {
            EXPECT_EQ(timer.value("elapsed_seconds", -1.0), 0.0) << step.name;
            EXPECT_EQ(timer.value("running", false), true) << step.name;
            EXPECT_GE(timer.value("reference_unix_ms", std::int64_t{0}), asked_at) << step.name;
        } else {
            EXPECT_EQ(timer.value("elapsed_seconds", -1.0), previous.value("elapsed_seconds", -2.0)) << step.name;
            EXPECT_EQ(timer.value("reference_unix_ms", std::int64_t{0}),
                      previous.value("reference_unix_ms", std::int64_t{-1}))
                << step.name;
        }
        previous = timer;
    }
}

// The browser application's socket reaches the same commands and hears the
// same events as a control connection.
TEST(ScreensAndBuses, BrowserSocketCreatesFadesAndCaptures) {
    Session session;
    // The web server opens its port on its own, not with the control port.
    ASSERT_TRUE(await_connectable(session.engine().web_port, 20s));
    web_test::WsClient browser;
    ASSERT_TRUE(browser.connect(session.engine().web_port, "/ws"));
    const auto next_matching = [&](const std::function<bool(const json&)>& wanted) -> std::optional<json> {
        for (int i = 0; i < 500; ++i) {
            const auto message = browser.read(10s);
            if (!message) return std::nullopt;
            if (!message->text) continue;
            json value = json::parse(message->payload, nullptr, false);
            if (wanted(value)) return value;
        }
        return std::nullopt;
    };
    const auto ask = [&](const json& command) {
        EXPECT_TRUE(browser.send_text(command.dump()));
        return next_matching([](const json& value) { return value.contains("type"); }).value_or(json());
    };

    EXPECT_EQ(ask({{"cmd", "screen.create"}, {"message_id", 3}}),
              (json{{"type", "screen_created"}, {"screen", screen_info("screen2")}, {"message_id", 3}}));
    // Something to fade: a white programme.
    EXPECT_EQ(ask({{"cmd", "layer.add"}, {"screen_id", "main"}, {"bus", "pgm"},
                   {"source", {{"type", "solid"}, {"color", {1, 1, 1, 1}}}}})
                  .value("type", ""),
              "layer_added");
    EXPECT_EQ(ask({{"cmd", "viewport.set"}, {"screen_id", "main"}, {"bus", "pgm"}, {"ftb", true}}),
              ok("Updated viewport state for main PGM (ftb=true, freeze=false)"));
    // The control connection hears the browser's change.
    EXPECT_EQ(session.await_event("viewport_state_changed"),
              (json{{"event", "viewport_state_changed"}, {"screen_id", "main"}, {"bus", "pgm"}, {"ftb", true},
                    {"freeze", false}}));
    EXPECT_EQ(ask({{"cmd", "viewport.capture"}, {"screen_id", "main"}, {"bus", "pgm"}}),
              ok("Queued viewport capture for main PGM"));
    const auto saved = next_matching([](const json& value) { return is_event(value, "viewport_capture_saved"); });
    ASSERT_TRUE(saved.has_value());
    const auto png = read_png(saved->value("path", ""));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(png->rgba.begin(), png->rgba.begin() + 4),
              (std::vector<std::uint8_t>{0, 0, 0, 255}))
        << "a faded programme is captured black";
}

// A capture device is stopped with the last layer that shows it, on any bus
// of any screen; the log says which.
TEST(ScreensAndBuses, LayerRemoveStopsACaptureOnlyWithItsLastLayer) {
    Session session;
    ASSERT_EQ(session.ask({{"cmd", "screen.create"}})["type"], "screen_created");
    const auto add = [&](const char* screen, const char* bus) {
        return session.ask({{"cmd", "layer.add"}, {"screen_id", screen}, {"bus", bus},
                            {"source", {{"type", "capture"}, {"capture_id", "cam1"}}}})
            .value("layer_id", "");
    };
    ASSERT_EQ(add("main", "pvw"), "L1");
    ASSERT_EQ(add("screen2", "pgm"), "L1");
    EngineProcess& process = *session.engine().process;

    struct Step {
        const char* screen;
        const char* bus;
        std::string line;
    };
    const Step steps[] = {
        {"main", "pvw",
         "[LayerRemove] capture source removed but still referenced elsewhere: screen='main' bus='pvw' layer='L1' "
         "capture_id='cam1'"},
        {"screen2", "pgm",
         "[LayerRemove] capture source removed: screen='screen2' bus='pgm' layer='L1' capture_id='cam1' (queue stop)"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(session.ask({{"cmd", "layer.remove"}, {"screen_id", step.screen}, {"bus", step.bus},
                               {"layer_id", "L1"}}),
                  ok("Layer L1 removed"));
        EXPECT_TRUE(process.await_stdout(step.line)) << step.line;
    }
    EXPECT_EQ(count_occurrences(process.out(), "(queue stop)"), 1u);
}

}  // namespace
