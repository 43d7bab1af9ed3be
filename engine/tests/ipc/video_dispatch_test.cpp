#include <fstream>
#include <ostream>

#include "dispatch_fixture.hpp"
#include "switcher/switcher.hpp"

// Video, image and compositor-slot commands: the request each one queues,
// its exact reply, and the linked layers that follow a clip's settings.

namespace dispatch_test {
namespace {

using Kind = engine::VideoRequest::Kind;
using Source = compositor::LayerSource;
using switcher::BusType;

struct VideoCase {
    const char* name;
    std::string line;
    std::string message;
    engine::VideoRequest queued;
};
void PrintTo(const VideoCase& test_case, std::ostream* out) { *out << test_case.name; }

engine::VideoRequest queued(Kind kind, const std::function<void(engine::VideoRequest&)>& fill = {}) {
    engine::VideoRequest request;
    request.kind = kind;
    request.video_id = "clip";
    if (fill) {
        fill(request);
    }
    return request;
}

class VideoCommands : public DispatchTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoCommands, QueueOneRequestAndAnswer) {
    const nlohmann::json reply = run(GetParam().line);
    EXPECT_EQ(reply["type"], "ok");
    EXPECT_EQ(message_of(reply), GetParam().message);
    const auto requests = state->requests.video_requests.take_all();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front(), GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VideoCommands,
    ::testing::Values(
        VideoCase{"unload", R"({"cmd":"video.unload","video_id":"clip"})", "Video 'clip' unload requested",
                  queued(Kind::unload)},
        VideoCase{"play", R"({"cmd":"video.play","video_id":"clip"})", "Video 'clip' play requested",
                  queued(Kind::play)},
        VideoCase{"pause", R"({"cmd":"video.pause","video_id":"clip"})", "Video 'clip' pause requested",
                  queued(Kind::pause)},
        VideoCase{"stop", R"({"cmd":"video.stop","video_id":"clip"})", "Video 'clip' stop requested",
                  queued(Kind::stop)},
        VideoCase{"seek", R"({"cmd":"video.seek","video_id":"clip","time":12.5})",
                  "Video 'clip' seek to 12.50s requested",
                  queued(Kind::seek, [](auto& r) { r.position_seconds = 12.5; })},
        VideoCase{"loop", R"({"cmd":"video.set_loop","video_id":"clip","enabled":true})",
                  "Video 'clip' loop set to true", queued(Kind::set_loop, [](auto& r) { r.enabled = true; })},
        VideoCase{"speed_clamped_high", R"({"cmd":"video.set_speed","video_id":"clip","speed":10})",
                  "Video 'clip' speed set to 4x", queued(Kind::set_speed, [](auto& r) { r.speed = 4.0; })},
        VideoCase{"speed_clamped_low", R"({"cmd":"video.set_speed","video_id":"clip","speed":0})",
                  "Video 'clip' speed set to 0.01x",
                  queued(Kind::set_speed, [](auto& r) { r.speed = static_cast<double>(0.01f); })},
        VideoCase{"speed_shortest_form", R"({"cmd":"video.set_speed","video_id":"clip","speed":0.25})",
                  "Video 'clip' speed set to 0.25x", queued(Kind::set_speed, [](auto& r) { r.speed = 0.25; })},
        VideoCase{"volume_clamped", R"({"cmd":"video.set_volume","video_id":"clip","volume":1.5})",
                  "Video 'clip' volume set to 1.00 (synced across linked layers)",
                  queued(Kind::set_volume, [](auto& r) { r.volume = 1.0f; })},
        VideoCase{"mute", R"({"cmd":"video.set_mute","video_id":"clip","mute":true})",
                  "Video 'clip' mute set to true (synced across linked layers)",
                  queued(Kind::set_mute, [](auto& r) { r.mute = true; })},
        VideoCase{"mode_normalised", R"({"cmd":"video.set_playback_mode","video_id":"clip","mode":" Bounce "})",
                  "Video 'clip' playback mode set to 'bounce' (synced across linked layers)",
                  queued(Kind::set_playback_mode, [](auto& r) { r.mode = "bounce"; })},
        VideoCase{"mode_unknown_is_loop", R"({"cmd":"video.set_playback_mode","video_id":"clip","mode":"spin"})",
                  "Video 'clip' playback mode set to 'loop' (synced across linked layers)",
                  queued(Kind::set_playback_mode, [](auto& r) { r.mode = "loop"; })},
        VideoCase{"direction_zero_is_forward", R"({"cmd":"video.set_direction","video_id":"clip","direction":0})",
                  "Video 'clip' direction set to forward",
                  queued(Kind::set_direction, [](auto& r) { r.direction = 0; })},
        VideoCase{"direction_backward", R"({"cmd":"video.set_direction","video_id":"clip","direction":-1})",
                  "Video 'clip' direction set to backward",
                  queued(Kind::set_direction, [](auto& r) { r.direction = -1; })},
        VideoCase{"seek_in", R"({"cmd":"video.set_seek_in","video_id":"clip","time":2})",
                  "Video 'clip' seek in set to Some(2.0)",
                  queued(Kind::set_seek_in, [](auto& r) { r.seek_point_seconds = 2.0; })},
        VideoCase{"seek_out_cleared", R"({"cmd":"video.set_seek_out","video_id":"clip"})",
                  "Video 'clip' seek out set to None", queued(Kind::set_seek_out)}),
    [](const ::testing::TestParamInfo<VideoCase>& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, LoadsQueueCanonicalPathsInsideTheLibrary) {
    std::filesystem::create_directories(media / "clips");
    std::ofstream(media / "clips" / "a.mov") << "x";
    const nlohmann::json reply = run(R"({"cmd":"video.load","video_id":"clip","path":"clips/../clips/a.mov"})");
    EXPECT_EQ(message_of(reply), "Video 'clip' load requested");
    const auto videos = state->requests.video_requests.take_all();
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].path, std::filesystem::canonical(media / "clips" / "a.mov").string());

    const std::string absolute = (media / "still.png").string();
    EXPECT_EQ(message_of(run(R"({"cmd":"image.load","image_id":"logo","path":")" + absolute + R"("})")),
              "Image 'logo' loading from '" + absolute + "'");
    const auto images = state->requests.image_requests.take_all();
    ASSERT_EQ(images.size(), 1u) << "a file that does not exist yet is the frame loop's to report";
    EXPECT_EQ(images[0].path, std::filesystem::weakly_canonical(media / "still.png").string());
}

TEST_F(DispatchTest, LoadsRefusePathsOutsideTheLibrary) {
    std::filesystem::create_directory_symlink("/etc", media / "escape");
    for (const std::string path : {"/etc/passwd", "../home/x.mov", "escape/passwd", ""}) {
        const nlohmann::json video = run(R"({"cmd":"video.load","video_id":"clip","path":")" + path + R"("})");
        EXPECT_EQ(video["type"], "error") << path;
        EXPECT_NE(message_of(video).find("Media path '" + path + "'"), std::string::npos) << message_of(video);
        EXPECT_EQ(run(R"({"cmd":"image.load","image_id":"i","path":")" + path + R"("})")["type"], "error") << path;
    }
    EXPECT_EQ(message_of(run(R"({"cmd":"video.load","video_id":"clip","path":"/etc/passwd"})")),
              "Media path '/etc/passwd' is outside the media library");
    EXPECT_TRUE(state->requests.video_requests.take_all().empty());
    EXPECT_TRUE(state->requests.image_requests.take_all().empty());
}

TEST_F(DispatchTest, LinkedVideoLayersFollowMuteInScreenOrder) {
    {
        auto switcher = state->switching.switcher.write();
        switcher->create_screen("stage");
        for (const char* screen : {"stage", "main"}) {
            for (BusType bus : {BusType::pvw, BusType::pgm}) {
                switcher->add_layer(screen, bus, Source::Video{"clip"});
            }
        }
        switcher->add_layer("main", BusType::pgm, Source::Video{"Clip"});
    }
    run(R"({"cmd":"video.set_mute","video_id":"clip","mute":true})");
    EXPECT_EQ(bus_changes(), (std::vector<std::pair<std::string, std::string>>{
                                 {"main", "pgm"}, {"main", "pvw"}, {"stage", "pgm"}, {"stage", "pvw"}}));
    EXPECT_FALSE(state->switching.switcher.read()->get_layer("main", BusType::pgm, "L2")->effects.audio.mute)
        << "video ids are compared exactly";
    run(R"({"cmd":"video.set_mute","video_id":"clip","mute":true})");
    EXPECT_TRUE(bus_changes().empty()) << "layers already in line are not announced";
    EXPECT_EQ(state->requests.video_requests.take_all().size(), 2u);
}

TEST_F(DispatchTest, VolumeAlreadyInLineIsNotAnnounced) {
    state->switching.switcher.write()->add_layer("main", BusType::pgm, Source::Video{"clip"});
    run(R"({"cmd":"video.set_volume","video_id":"clip","volume":1.5})");
    EXPECT_TRUE(bus_changes().empty());
    run(R"({"cmd":"video.set_volume","video_id":"clip","volume":0.3})");
    EXPECT_EQ(bus_changes(), (std::vector<std::pair<std::string, std::string>>{{"main", "pgm"}}));
    EXPECT_EQ(state->switching.switcher.read()->get_layer("main", BusType::pgm, "L1")->effects.audio.volume, 0.3f);
}

TEST_F(DispatchTest, InfoComesFromTheCacheThatPlaybackModeUpdates) {
    EXPECT_EQ(run(R"({"cmd":"video.get_info","video_id":"clip"})"),
              nlohmann::json::parse(R"({"type":"video_not_found","video_id":"clip"})"));
    run(R"({"cmd":"video.set_playback_mode","video_id":"clip","mode":"hold"})");
    EXPECT_TRUE(state->media.video_info_cache.read()->empty()) << "no entry is created";

    engine::CachedVideoInfo info;
    info.duration_seconds = 10.0;
    info.position_seconds = 2.5;
    info.playing = true;
    info.fps = 25.0;
    info.width_px = 1920;
    info.height_px = 1080;
    state->media.video_info_cache.write()->emplace("clip", info);
    run(R"({"cmd":"video.set_playback_mode","video_id":"clip","mode":"HOLD"})");
    EXPECT_EQ(run(R"({"cmd":"video.get_info","video_id":"clip"})"), nlohmann::json::parse(R"({
        "type":"video_info","video_id":"clip","duration":10.0,"current_time":2.5,"is_playing":true,
        "play_direction":1,"playback_mode":"hold","fps":25.0,"width":1920,"height":1080})"));
}

TEST_F(DispatchTest, LayerSetEditsOneCompositorSlot) {
    EXPECT_EQ(run(R"({"cmd":"layer.set","layer_id":16,"enabled":true})"),
              nlohmann::json::parse(R"({"type":"error","message":"Layer ID must be 0-15"})"));
    EXPECT_EQ(state->switching.compositor.read()->layers, compositor::CompositorState{}.layers);

    run(R"({"cmd":"layer.set","layer_id":15,"transform":{"position":[0.5,0.25]}})");
    EXPECT_EQ(message_of(run(R"({"cmd":"layer.set","layer_id":15,"opacity":0.5,"transform":{"rotation":2}})")),
              "Layer 15 updated");
    const compositor::LayerConfig slot = state->switching.compositor.read()->layers[15];
    EXPECT_EQ(slot.transform.position, (std::array<float, 2>{0.5f, 0.25f})) << "a rotation alone keeps the position";
    EXPECT_EQ(slot.transform.rotation, 2.0f);
    EXPECT_EQ(slot.opacity, 0.5f);
    EXPECT_EQ(message_of(run(R"({"cmd":"scene.reset"})")), "Scene reset");
    EXPECT_EQ(state->switching.compositor.read()->layers, compositor::CompositorState{}.layers);
}

TEST_F(DispatchTest, CommandsNotExecutedYetAreRefused) {
    EXPECT_EQ(message_of(run(R"({"cmd":"preset.list"})")), "Command 'preset.list' is not supported by this engine yet");
}

}  // namespace
}  // namespace dispatch_test
