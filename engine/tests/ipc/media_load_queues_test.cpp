#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/logging.hpp"
#include "dispatch_fixture.hpp"
#include "engine_state/media_caches.hpp"
#include "engine_state/request_queues.hpp"
#include "grid/grid_document.hpp"
#include "ipc/dispatcher/media_load_queues.hpp"
#include "support/log_lines.hpp"
#include "timeline/timeline_document.hpp"

// What a timeline or grid document queues for the frame loop before it
// plays, on a real engine state and media library: the requests on each
// queue in order, and the lines logged for what is left to the playback sync.

namespace dispatch_test {
namespace {

// One queue's requests, written as "kind id path" (path relative to the library).
struct Queued {
    std::vector<std::string> videos;
    std::vector<std::string> images;
    std::vector<std::string> shaders;
    std::vector<std::string> touch;
    std::vector<std::string> timelines;
    bool operator==(const Queued&) const = default;
};
std::ostream& operator<<(std::ostream& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) out << "[" << line << "]";
    return out;
}
void PrintTo(const Queued& queued, std::ostream* out) {
    *out << "videos " << queued.videos << " images " << queued.images << " shaders " << queued.shaders << " touch "
         << queued.touch << " timelines " << queued.timelines;
}

class LoadQueues : public DispatchTest {
protected:
    LoadQueues() {
        for (const char* file : {"stills/logo.png", "clips/a.mp4", "fx/glow.fs", "tox/k.tox"}) {
            add_file(file, "x");
        }
        root = std::filesystem::canonical(media).string() + "/";
    }

    void add_file(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = media / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    std::string relative(const std::string& path) const {
        return path.starts_with(root) ? path.substr(root.size()) : "outside:" + path;
    }

    Queued take() {
        Queued queued;
        for (const engine::VideoRequest& request : state->requests.video_requests.take_all()) {
            const bool load = request.kind == engine::VideoRequest::Kind::load;
            queued.videos.push_back((load ? "load " : "play ") + request.video_id + (load ? " " + relative(request.path) : ""));
        }
        for (const engine::ImageRequest& request : state->requests.image_requests.take_all()) {
            queued.images.push_back("load " + request.image_id + " " + relative(request.path));
        }
        for (const engine::ShaderRequest& request : state->requests.shader_requests.take_all()) {
            queued.shaders.push_back("load " + request.shader_id + " " + relative(request.path));
        }
        for (const engine::TouchRequest& request : state->requests.touch_requests.take_all()) {
            queued.touch.push_back("load " + request.component_id + " " + relative(request.path));
        }
        for (const timeline::TimelineRequest& request : state->requests.timeline_requests.take_all()) {
            queued.timelines.push_back("load " + request.timeline_id + " " + request.document.id);
        }
        return queued;
    }

    std::string root;
};

// A slot or clip: enabled flags and the source and effects JSON.
std::string item(const std::string& id, bool enabled, const std::string& source, const std::string& effects = "") {
    std::string text = R"({"id":")" + id + R"(","enabled":)" + (enabled ? "true" : "false") + R"(,"source":)" + source;
    if (!effects.empty()) text += R"(,"effects":)" + effects;
    return text + "}";
}
std::string owner(const std::string& id, bool enabled, const char* items, const std::vector<std::string>& members) {
    std::string text = R"({"id":")" + id + R"(","enabled":)" + (enabled ? "true" : "false") + R"(,")" + items + R"(":[)";
    for (std::size_t i = 0; i < members.size(); ++i) text += (i ? "," : "") + members[i];
    return text + "]}";
}
grid::GridDocument grid_of(const std::vector<std::string>& layers) {
    std::string body = R"({"id":"g1","layers":[)";
    for (std::size_t i = 0; i < layers.size(); ++i) body += (i ? "," : "") + layers[i];
    return grid::GridDocument{"g1", json::Value(nlohmann::json::parse(body + "]}"))};
}
timeline::TimelineDocument timeline_of(const std::vector<std::string>& tracks) {
    std::string body = R"({"id":"t1","name":"T","tracks":[)";
    for (std::size_t i = 0; i < tracks.size(); ++i) body += (i ? "," : "") + tracks[i];
    return timeline::TimelineDocument{"t1", "T", json::Value(nlohmann::json::parse(body + "]}"))};
}

const std::string kLogo = R"({"type":"image","image_id":"stills/logo.png"})";
const std::string kClip = R"({"type":"video","video_id":"clips/a.mp4"})";
const std::string kGlow = R"({"type":"shader","shader_id":"fx/glow.fs"})";

struct GridCase {
    const char* name;
    std::vector<std::string> layers;
    Queued expected;
};
void PrintTo(const GridCase& test_case, std::ostream* out) { *out << test_case.name; }

class GridMediaLoads : public LoadQueues, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridMediaLoads, QueueWhatTheSlotsNeed) {
    state->media.shader_info_cache.write()->emplace("fx/cached.fs", engine::CachedShaderInfo{true, {}});
    add_file("fx/cached.fs", "x");

    ipc::dispatcher::enqueue_grid_media_loads(state->media, state->requests, grid_of(GetParam().layers));

    EXPECT_EQ(take(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, GridMediaLoads,
    ::testing::Values(
        GridCase{"one image in two slots: two loads",
                 {owner("L", true, "slots", {item("s1", true, kLogo), item("s2", true, kLogo)})},
                 {.images = {"load stills/logo.png stills/logo.png", "load stills/logo.png stills/logo.png"}}},
        GridCase{"a disabled slot and layer still load their image",
                 {owner("L", false, "slots", {item("s1", false, kLogo)})},
                 {.images = {"load stills/logo.png stills/logo.png"}}},
        GridCase{"shown videos are left to the playback sync", {owner("L", true, "slots", {item("s1", true, kClip)})}, {}},
        GridCase{"shaders and components by file, cached shaders not again",
                 {owner("L", true, "slots",
                        {item("s1", true, kGlow), item("s2", true, R"({"type":"shader","shader_id":"fx/cached.fs"})"),
                         item("s3", true, R"({"type":"touch","tox_id":"tox/k.tox"})"),
                         item("s4", true, R"({"type":"shader","shader_id":"fx/missing.fs"})")})},
                 {.shaders = {"load fx/glow.fs fx/glow.fs"}, .touch = {"load tox/k.tox tox/k.tox"}}},
        GridCase{"inputs of active slots first: a video loads and plays",
                 {owner("L", true, "slots",
                        {item("s1", true, kLogo),
                         item("s2", true, R"({"type":"shader","shader_id":"fx/missing.fs","inputs":{"c":"clips/a.mp4","i":"stills/logo.png","m":"clips/none.mp4"}})")})},
                 {.videos = {"load clips/a.mp4 clips/a.mp4", "play clips/a.mp4"},
                  .images = {"load stills/logo.png stills/logo.png", "load stills/logo.png stills/logo.png"}}},
        GridCase{"inputs of a disabled slot are not loaded",
                 {owner("L", true, "slots",
                        {item("s1", false, R"({"type":"solid","color":[0,0,0,1]})",
                              R"({"user_effects":[{"shader_id":"fx/glow.fs","inputs":{"c":"clips/a.mp4"}}]})")})},
                 {}}),
    [](const ::testing::TestParamInfo<GridCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST_F(LoadQueues, TimelineClipsQueueOnlyWhenClipAndTrackAreEnabled) {
    const std::string debug_log = (dir / "debug.log").string();
    common::init_logging("debug", debug_log);
    ipc::dispatcher::enqueue_timeline_media_loads(
        state->media, state->requests,
        timeline_of({owner("on", true, "clips",
                           {item("c1", true, kClip), item("c2", false, kLogo),
                            item("c3", true, R"({"type":"solid","color":[0,0,0,1]})",
                                 R"({"user_effects":[{"shader_id":"fx/glow.fs","inputs":{"c":"clips/a.mp4"}},)"
                                 R"({"shader_id":"fx/glow.fs","enabled":false,"inputs":{"i":"stills/logo.png"}}]})")}),
                     owner("off", false, "clips", {item("c4", true, kLogo), item("c5", true, kGlow)})}));
    common::init_logging("info", std::nullopt);

    EXPECT_EQ(take(), (Queued{.videos = {"load clips/a.mp4 clips/a.mp4", "play clips/a.mp4"}}));
    std::ifstream file(debug_log);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> skipped;
    for (const std::string& line : support::text_lines(text.str())) {
        const auto parsed = support::parse_log_line(line);
        if (parsed && parsed->message.find("Skip") != std::string::npos) skipped.push_back(parsed->message);
    }
    EXPECT_EQ(skipped, (std::vector<std::string>{
                           "[Timeline] Skip legacy IPC preload for video 'clips/a.mp4' (runtime-managed instances)"}));
}

TEST_F(LoadQueues, GridTimelinesAreReadOnceAndQueuedAfterTheirMedia) {
    add_file("Timelines/show.ovtl",
             R"({"id":"show","name":"Show","tracks":[{"id":"tr","enabled":true,"clips":[{"id":"c","enabled":true,"source":)" +
                 kLogo + "}]}]}");
    const std::string log = (dir / "warn.log").string();
    common::init_logging("info", log);
    ipc::dispatcher::enqueue_grid_timeline_loads(
        state->media, state->requests, state->playback,
        grid_of({owner("L", true, "slots",
                       {item("s1", true, R"({"type":"timeline","timeline_id":"gone"})"),
                        item("s2", true, R"({"type":"timeline","timeline_id":"show"})"),
                        item("s3", false, R"({"type":"timeline","timeline_id":" show.OVTL "})"),
                        item("s4", true, R"({"type":"timeline","timeline_id":"grid:show"})")})}));
    common::init_logging("info", std::nullopt);

    EXPECT_EQ(take(), (Queued{.images = {"load stills/logo.png stills/logo.png"}, .timelines = {"load show show"}}));
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> warnings;
    for (const std::string& line : support::text_lines(text.str())) {
        const auto parsed = support::parse_log_line(line);
        if (parsed && parsed->level == "WARN") warnings.push_back(parsed->message);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("[Grid] Failed to autoload timeline 'gone' referenced by slot 'L:s1': "))
        << warnings[0];
}

// Through the dispatcher: a layer that shows a grid queues the grid's media
// ahead of the grid itself.
TEST_F(LoadQueues, LayerShowingAGridQueuesItsImagesFirst) {
    add_file("Grids/g1.grid", R"({"id":"g1","name":"G","columns":2,"layers":[)" +
                                  owner("L", true, "slots", {item("s1", true, kLogo), item("s2", true, kLogo)}) + "]}");
    ASSERT_EQ(run(R"({"cmd":"layer.add","screen_id":"main","bus":"pvw","source":{"type":"timeline","timeline_id":"grid:g1"}})")["type"],
              "layer_added");
    ASSERT_TRUE(background_work_done());

    EXPECT_EQ(take().images,
              (std::vector<std::string>{"load stills/logo.png stills/logo.png", "load stills/logo.png stills/logo.png"}));
    EXPECT_EQ(state->requests.grid_requests.take_all().size(), 1u);
}

}  // namespace
}  // namespace dispatch_test
