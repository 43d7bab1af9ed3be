#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/av/test_clips.hpp"
#include "running_engine.hpp"
#include "support/wait_until.hpp"

// The frame loop as an operator sees it: the real engine binary, headless, at
// a 640x360 composition, driven over its control connection.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using support::LineClient;

// The copy lanes take their limits from the start-up's switches: with every
// main bus copied each tick, the snapshot lane reports the limit it was given.
TEST(FrameLoop, CopyLanesUseTheLimitsReadAtStartUp) {
    RunningEngine engine({{"OV_ASYNC_BLIT_MAX_INFLIGHT_SNAPSHOT", "1"}, {"OV_MAIN_SCREEN_SOURCE_SNAPSHOTS_ON_DEMAND", "0"}});
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    EXPECT_TRUE(engine.process->await_stdout("[AsyncBlit] In-flight command-buffer throttle enabled lane=snapshot (max=1)",
                                             20s))
        << engine.process->out();
}

TEST(FrameLoop, TakeOfASolidLayerReachesTheProgramSurface) {
    RunningEngine engine;
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);

    json add = {{"cmd", "layer.add"},
                {"screen_id", "main"},
                {"bus", "pvw"},
                {"source", {{"type", "solid"}, {"color", {1.0, 0.0, 0.0, 1.0}}}}};
    EXPECT_EQ(send_command(client, add, 1).value("type", ""), "layer_added");
    const auto sent = std::chrono::steady_clock::now();
    json take = {{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.5}};
    EXPECT_EQ(send_command(client, take, 2).value("type", ""), "ok");

    // Red on program (BGRA), once the half-second transition has run.
    std::optional<std::array<std::uint8_t, 4>> pixel;
    support::wait_until(
        [&] {
            pixel = centre_pixel(*pgm_id);
            return pixel && (*pixel)[2] > 240 && (*pixel)[1] < 15 && (*pixel)[0] < 15;
        },
        15s, 20ms);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_GT((*pixel)[2], 240);
    EXPECT_LT((*pixel)[1], 15);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 400ms);
    EXPECT_NE(engine.process->out().find("[Switcher] TAKE - Processing 0 PVW videos, 0 already in PGM"),
              std::string::npos);

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

// A red card on the left and one on the right, each fading in over 3 s from
// when its timeline starts (the letters are transparent, so the card's pixels
// show the timeline alpha); only the left one fires on take.
nlohmann::json card_layer(double x, bool trigger_on_take) {
    nlohmann::json source = {{"type", "text"},
                             {"text", "title"},
                             {"font_family", "DejaVu Sans"},
                             {"font_size", 24.0},
                             {"font_weight", "Regular"},
                             {"text_color", {0.0, 0.0, 0.0, 0.0}},
                             {"background_color", {1.0, 0.0, 0.0, 1.0}},
                             {"alignment", "center"},
                             {"line_spacing", 1.0},
                             {"padding", 0.0},
                             {"timeline_enabled", true},
                             {"timeline_fade_in", 3.0},
                             {"timeline_hold", 0.0},
                             {"timeline_trigger_on_take", trigger_on_take}};
    return {{"cmd", "layer.add"},
            {"screen_id", "main"},
            {"bus", "pgm"},
            {"source", source},
            {"patch", {{"transform", {{"position", {x, 0.0}}, {"scale", {0.5, 1.0}}}}}}};
}

// Red of the program surface (BGRA) at the two cards.
struct CardLevels {
    int fires = -1;
    int stays = -1;
};
std::optional<CardLevels> card_levels(std::uint32_t surface_id) {
    const auto left = surface_pixel(surface_id, 0.25, 0.5);
    const auto right = surface_pixel(surface_id, 0.75, 0.5);
    if (!left || !right) return std::nullopt;
    return CardLevels{(*left)[2], (*right)[2]};
}

// Polls the program surface until `accept` holds for the two cards.
std::optional<CardLevels> await_levels(std::uint32_t surface_id, const std::function<bool(const CardLevels&)>& accept,
                                       std::chrono::seconds deadline) {
    std::optional<CardLevels> levels;
    const bool accepted = support::wait_until(
        [&] {
            levels = card_levels(surface_id);
            return levels && accept(*levels);
        },
        deadline, 10ms);
    return accepted ? levels : std::nullopt;
}

TEST(FrameLoop, TakeRestartsTheTextTimelineOfACardTakenAgain) {
    RunningEngine engine;
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);

    EXPECT_EQ(send_command(client, card_layer(-0.5, true), 1).value("type", ""), "layer_added");
    EXPECT_EQ(send_command(client, card_layer(0.5, false), 2).value("type", ""), "layer_added");
    // Both cards fade in once they are drawn.
    const auto shown = await_levels(
        *pgm_id, [](const CardLevels& levels) { return levels.fires > 240 && levels.stays > 240; }, 20s);
    ASSERT_TRUE(shown.has_value()) << "the cards never faded in";

    // On preview as well, then taken again.
    EXPECT_EQ(send_command(client, {{"cmd", "switcher.copy"}, {"screen_id", "main"}}, 3).value("type", ""), "ok");
    json take = {{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}};
    EXPECT_EQ(send_command(client, take, 4).value("type", ""), "ok");

    // The left card starts its fade in again; the right one stays up.
    const auto restarted = await_levels(*pgm_id, [](const CardLevels& levels) { return levels.fires < 100; }, 10s);
    ASSERT_TRUE(restarted.has_value()) << "the card that fires on take was not restarted";
    EXPECT_GT(restarted->stays, 240);
    const auto back = await_levels(
        *pgm_id, [](const CardLevels& levels) { return levels.fires > 240 && levels.stays > 240; }, 20s);
    EXPECT_TRUE(back.has_value()) << "the restarted card never faded in again";

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

// The sequence number of a shared surface, read without looking the way a
// reader does (no stamp): the header's layout is what other programs read.
std::optional<std::uint64_t> peek_surface_sequence(std::uint32_t surface_id) {
    const int fd = ::shm_open(platform::surface::surface_name(surface_id).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    constexpr std::size_t kHeaderBytes = 64;
    void* mapping = ::mmap(nullptr, kHeaderBytes, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) return std::nullopt;
    std::uint64_t sequence = 0;
    std::memcpy(&sequence, static_cast<const std::uint8_t*>(mapping) + 24, sizeof(sequence));
    ::munmap(mapping, kHeaderBytes);
    return sequence;
}

TEST(FrameLoop, TheProgramIsCopiedToItsSurfaceOnlyOnceAReaderLooks) {
    RunningEngine engine;
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);
    json add = {{"cmd", "layer.add"},
                {"screen_id", "main"},
                {"bus", "pgm"},
                {"source", {{"type", "solid"}, {"color", {0.0, 0.0, 1.0, 1.0}}}}};
    EXPECT_EQ(send_command(client, add, 1).value("type", ""), "layer_added");
    const auto before = peek_surface_sequence(*pgm_id);
    ASSERT_TRUE(before.has_value());

    // The loop draws on (its telemetry comes from ticks) with nobody looking.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(await_json(client, [](const json& value) { return is_event(value, "telemetry_update"); }, 10s))
            << "no telemetry";
    }
    EXPECT_EQ(peek_surface_sequence(*pgm_id), before) << "frames were copied in with no reader";

    // A reader gets the programme as drawn, and frames flow while it looks.
    std::optional<std::array<std::uint8_t, 4>> pixel;
    support::wait_until(
        [&] {
            pixel = centre_pixel(*pgm_id);
            return pixel && (*pixel)[0] > 240 && (*pixel)[1] < 15 && (*pixel)[2] < 15;
        },
        15s, 20ms);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_GT((*pixel)[0], 240) << "blue (BGRA)";
    EXPECT_LT((*pixel)[2], 15);
    const auto after = peek_surface_sequence(*pgm_id);
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, *before);

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

TEST(FrameLoop, LoadedClipPlaysOnProgramAfterOneSharedCodecProbe) {
    RunningEngine engine(std::map<std::string, std::optional<std::string>>{{"OV_LOG", "debug"}});
    const fs::path media = settings::AppSettings::media_dir(engine.home);
    fs::create_directories(media);
    const fs::path clip = media / "colours.mp4";
    fs::copy_file(test_clips::h264(), clip);
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);

    int message_id = 1;
    for (const char* id : {"clip", "clip_again"}) {
        json load = {{"cmd", "video.load"}, {"video_id", id}, {"path", clip.string()}};
        EXPECT_EQ(send_command(client, load, message_id++).value("type", ""), "ok");
    }
    json add = {{"cmd", "layer.add"},
                {"screen_id", "main"},
                {"bus", "pvw"},
                {"source", {{"type", "video"}, {"video_id", "clip"}}}};
    EXPECT_EQ(send_command(client, add, message_id++).value("type", ""), "layer_added");
    json take = {{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}};
    EXPECT_EQ(send_command(client, take, message_id++).value("type", ""), "ok");

    // The information cache fills once the probe landed and the clip opened.
    std::optional<json> info;
    const auto info_deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < info_deadline) {
        ASSERT_TRUE(client.send(R"({"cmd":"video.get_info","video_id":"clip"})"
                                "\n"));
        info = await_json(
            client, [](const json& value) { return value.value("type", "") == "video_info" ||
                                                   value.value("type", "") == "video_not_found"; },
            5s);
        if (info && info->value("type", "") == "video_info" && info->value("width", 0) != 0 &&
            info->value("duration", 0.0) > 0.0) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value("width", 0), test_clips::kWidth);
    EXPECT_EQ(info->value("height", 0), test_clips::kHeight);
    EXPECT_NEAR(info->value("duration", 0.0), 2.0, 0.1);

    // Frames of the clip differ in colour, so a second apart the program does too.
    std::optional<std::array<std::uint8_t, 4>> first;
    support::wait_until(
        [&] {
            first = centre_pixel(*pgm_id);
            if (first && (*first)[0] == 0 && (*first)[1] == 0 && (*first)[2] == 0) first.reset();
            return first.has_value();
        },
        10s, 20ms);
    ASSERT_TRUE(first.has_value()) << "the clip never reached the program";
    // The clip plays on, so the program changes; a loaded machine may hold a
    // frame for a while, so it gets up to 10 s, the connection's events
    // drained meanwhile.
    std::optional<std::array<std::uint8_t, 4>> second;
    const auto change_deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < change_deadline) {
        (void)await_json(client, [](const json&) { return false; }, 200ms);
        second = centre_pixel(*pgm_id);
        if (second && *second != *first) break;
    }
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
    EXPECT_EQ(count_occurrences(engine.process->out(), "[VideoLoad] Async codec probe resolved hint='h264'"), 1u);
}

// A clip of three vertical bars, red, green and blue from the left, 16:9 so
// that it fills the program; cached beside the decoder tests' clips.
fs::path bars_clip(const std::string& name, const std::vector<std::string>& encode) {
    const fs::path target = test_clips::cache_folder() / name;
    if (fs::exists(target)) return target;
    const fs::path partial = test_clips::cache_folder() / (".partial-" + std::to_string(getpid()) + "-" + name);
    std::vector<std::string> argv = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
        "color=c=black:s=192x108:r=25:d=2", "-vf",
        "geq=r='255*lt(X\\,W/3)':g='255*gte(X\\,W/3)*lt(X\\,2*W/3)':b='255*gte(X\\,2*W/3)'"};
    argv.insert(argv.end(), encode.begin(), encode.end());
    argv.insert(argv.end(), {"-f", "mov", partial.string()});
    if (!test_clips::run(argv)) return {};
    fs::rename(partial, target);
    return target;
}

// Red stays red and blue stays blue from the decoder through the layer to
// the program, on each of the decoder's roads: the player for H.264, the
// stepped reader for ProRes.
TEST(FrameLoop, ClipOfColourBarsShowsEachBarInItsOwnColourOnProgram) {
    struct Case {
        const char* name;
        fs::path clip;
    };
    const Case cases[] = {
        {"H.264", bars_clip("bars_rgb_h264.mov", {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"})},
        {"ProRes", bars_clip("bars_rgb_prores.mov",
                             {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"})},
    };
    // Red, green and blue bars, their centres read as BGRA from the surface.
    struct Bar {
        double x_fraction;
        std::array<int, 3> bgr;
    };
    const Bar bars[] = {{1.0 / 6.0, {0, 0, 255}}, {0.5, {0, 255, 0}}, {5.0 / 6.0, {255, 0, 0}}};
    // Limited-range Y'CbCr of a 100 % primary comes back within a few codes.
    constexpr int kTolerance = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.clip.empty()) << "ffmpeg could not make the clip";
        RunningEngine engine;
        const fs::path media = settings::AppSettings::media_dir(engine.home);
        fs::create_directories(media);
        const fs::path clip = media / c.clip.filename();
        fs::copy_file(c.clip, clip);
        ASSERT_TRUE(await_connectable(engine.control_port, 20s));
        const auto pgm_id = await_program_surface_id(*engine.process);
        ASSERT_TRUE(pgm_id.has_value());
        LineClient client(engine.control_port);
        json load = {{"cmd", "video.load"}, {"video_id", "bars"}, {"path", clip.string()}};
        EXPECT_EQ(send_command(client, load, 1).value("type", ""), "ok");
        json add = {{"cmd", "layer.add"},
                    {"screen_id", "main"},
                    {"bus", "pvw"},
                    {"source", {{"type", "video"}, {"video_id", "bars"}}}};
        EXPECT_EQ(send_command(client, add, 2).value("type", ""), "layer_added");
        json take = {{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}};
        EXPECT_EQ(send_command(client, take, 3).value("type", ""), "ok");

        // Waits for the clip to reach the program at all (anything but the
        // black of an empty program in the middle), then judges each bar.
        ASSERT_TRUE(support::wait_until(
            [&] {
                const auto middle = centre_pixel(*pgm_id);
                return middle && ((*middle)[0] > 40 || (*middle)[1] > 40 || (*middle)[2] > 40);
            },
            20s, 20ms))
            << "the clip never reached the program";
        for (const Bar& bar : bars) {
            const auto shown = surface_pixel(*pgm_id, bar.x_fraction, 0.5);
            ASSERT_TRUE(shown.has_value());
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR((*shown)[channel], bar.bgr[channel], kTolerance)
                    << "bar at " << bar.x_fraction << " of the width, BGRA byte " << channel;
            }
            EXPECT_EQ((*shown)[3], 255);
        }
        engine.process->send(SIGTERM);
        EXPECT_EQ(engine.process->wait_exit(10s), 0);
    }
}

// A looping ProRes clip is read by one continuous reader. At every pass it
// is moved back to the in point, not replaced: a new reader per pass built a
// decoder and a picture pool while the old pass's pictures were still queued
// and shown, a quarter of a gigabyte more for a moment at 1080p. The engine
// logs each time it opens that reader, so over three passes it logs once.
TEST(FrameLoop, LoopingProResClipKeepsItsOneReaderOverEveryPass) {
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> in_out;  // seconds; none: the whole 2 s clip
    };
    const Case cases[] = {{"whole clip", std::nullopt}, {"in and out points", std::pair{0.4, 1.6}}};
    const fs::path source = test_clips::prores();
    ASSERT_FALSE(source.empty()) << "ffmpeg could not make the clip";
    constexpr int kPasses = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningEngine engine;
        const fs::path media = settings::AppSettings::media_dir(engine.home);
        fs::create_directories(media);
        const fs::path clip = media / "loop.mov";
        fs::copy_file(source, clip);
        ASSERT_TRUE(await_connectable(engine.control_port, 20s));
        LineClient client(engine.control_port);
        int message_id = 1;
        const auto ok = [&](json command) { return send_command(client, std::move(command), message_id++); };
        EXPECT_EQ(ok({{"cmd", "video.load"}, {"video_id", "loop"}, {"path", clip.string()}}).value("type", ""), "ok");
        EXPECT_EQ(ok({{"cmd", "video.set_loop"}, {"video_id", "loop"}, {"enabled", true}}).value("type", ""), "ok");
        if (c.in_out) {
            EXPECT_EQ(ok({{"cmd", "video.set_seek_in"}, {"video_id", "loop"}, {"time", c.in_out->first}}).value("type", ""),
                      "ok");
            EXPECT_EQ(
                ok({{"cmd", "video.set_seek_out"}, {"video_id", "loop"}, {"time", c.in_out->second}}).value("type", ""),
                "ok");
        }
        EXPECT_EQ(ok({{"cmd", "layer.add"},
                      {"screen_id", "main"},
                      {"bus", "pvw"},
                      {"source", {{"type", "video"}, {"video_id", "loop"}}}})
                      .value("type", ""),
                  "layer_added");
        EXPECT_EQ(ok({{"cmd", "switcher.take"}, {"screen_id", "main"}, {"duration", 0.0}}).value("type", ""), "ok");
        EXPECT_EQ(ok({{"cmd", "video.play"}, {"video_id", "loop"}}).value("type", ""), "ok");

        // A pass ends where the position jumps back by more than half the
        // looped range; polled often enough that no pass goes unseen.
        const double range = c.in_out ? c.in_out->second - c.in_out->first : 2.0;
        int passes = 0;
        std::optional<double> previous;
        support::wait_until(
            [&] {
                const json info = ok({{"cmd", "video.get_info"}, {"video_id", "loop"}});
                if (info.value("type", "") != "video_info") return false;
                const double position = info.value("current_time", 0.0);
                if (previous && position < *previous - range / 2.0) ++passes;
                previous = position;
                return passes >= kPasses;
            },
            60s, 20ms);
        ASSERT_GE(passes, kPasses) << "the clip did not loop";

        engine.process->send(SIGTERM);
        EXPECT_EQ(engine.process->wait_exit(10s), 0);
        EXPECT_EQ(count_occurrences(engine.process->out(), "[MetalVideoDecoder] ProRes forward stream restart#"), 1u)
            << engine.process->out();
    }
}

}  // namespace
