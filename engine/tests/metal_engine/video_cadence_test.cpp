#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "metal_engine/render_caches.hpp"
#include "metal_engine/video_cadence.hpp"

// How often the render pass takes a clip's frames, the composition rate it
// measures, the per-clip cadence statistics, the playback metrics built from
// them, and the switch holds that keep a layer's previous clip on screen.

namespace metal_engine::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A decoder as the render pass sees it: each frame it hands out is the next
// source frame, so every pull advances the clip by one frame interval.
class ScriptedVideo : public RenderVideoSource {
public:
    double frames_per_second = 25.0;
    bool playing = true;
    bool dxv = false;
    bool cadence_lock = true;
    std::size_t queued = 1;
    double position = 0.0;
    std::optional<double> in_point;
    platform::gpu::TexturePtr picture;
    // When set, pulls hand out frames; otherwise the decoder has none yet.
    bool delivers = true;
    double next_timestamp = 0.0;
    int pulls = 0;

    bool is_playing() const override { return playing; }
    double fps() const override { return frames_per_second; }
    std::int8_t direction() const override { return 1; }
    std::size_t queued_frame_count() const override { return queued; }
    std::optional<double> newest_queued_frame_timestamp() const override { return std::nullopt; }
    bool cadence_lock_enabled_for_render() const override { return cadence_lock; }
    std::optional<RenderVideoFrame> get_current_frame() override {
        ++pulls;
        if (!delivers) return std::nullopt;
        RenderVideoFrame frame;
        frame.texture = picture;
        frame.width = picture ? picture->width() : 2;
        frame.height = picture ? picture->height() : 2;
        frame.timestamp = next_timestamp;
        next_timestamp += 1.0 / frames_per_second;
        return frame;
    }
    void set_display_fps_hint(double) override {}
    void set_video_visibility(bool) override {}
    void play() override {}
    float video_opacity() const override { return 1.0f; }
    double duration() const override { return 10.0; }
    std::optional<double> seek_in() const override { return in_point; }
    std::optional<double> seek_out() const override { return std::nullopt; }
    bool is_prores_source() const override { return false; }
    bool is_dxv_source() const override { return dxv; }
    double current_time() const override { return position; }
    std::optional<ipc::DecoderMetricsInfo> decoder_metrics_snapshot() const override { return std::nullopt; }
};

Layer video_layer(std::string id, std::string video_id) {
    Layer layer;
    layer.id = std::move(id);
    layer.source = sources::Video{std::move(video_id)};
    return layer;
}

RenderVideoFrame frame_at(double timestamp) {
    RenderVideoFrame frame;
    frame.timestamp = timestamp;
    return frame;
}

TEST(PullDecision, PacesOnlyAForwardClipWellBelowTheCompositionRate) {
    struct Case {
        std::string name;
        double clip_fps;
        double composition_fps;
        bool lock;
        std::size_t queued;
        int expected_pulls;  // over one second of renders after the first
        int tolerance;
    };
    const std::vector<Case> cases{
        {"25 fps clip at 60", 25.0, 60.0, true, 1, 25, 1},
        {"28 fps clip at 30: below the 1.15 ratio", 28.0, 30.0, true, 1, 30, 0},
        {"cadence lock off", 25.0, 60.0, false, 1, 60, 0},
        {"two frames queued", 25.0, 60.0, true, 2, 60, 0},
        {"24 fps clip at 120", 24.0, 120.0, true, 0, 24, 1},
    };
    for (const Case& c : cases) {
        std::unordered_map<std::string, VideoRenderCadenceState> states;
        auto now = Clock::now();
        const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / c.composition_fps));
        auto ask = [&] {
            return should_pull_video_frame_for_render(states, "v", true, true, 1.0, c.queued, 1.0, c.clip_fps,
                                                      c.composition_fps, c.lock, 1, now);
        };
        EXPECT_TRUE(ask()) << c.name << ": the first decision pulls";
        EXPECT_EQ(states["v"].pull_accumulator, 0.0) << c.name;
        int pulls = 0;
        for (int i = 0; i < static_cast<int>(std::lround(c.composition_fps)); ++i) {
            now += step;
            pulls += ask() ? 1 : 0;
        }
        EXPECT_NEAR(pulls, c.expected_pulls, c.tolerance) << c.name;
    }
}

TEST(PullDecision, DirectionChangesReverseAndLoopWrapsPullAtOnce) {
    std::unordered_map<std::string, VideoRenderCadenceState> states;
    auto now = Clock::now();
    auto ask = [&](std::int8_t direction, std::optional<double> shown, std::optional<double> newest, double fps) {
        now += milliseconds(16);
        return should_pull_video_frame_for_render(states, "v", true, true, shown, 1, newest, fps, 60.0, true,
                                                  direction, now);
    };
    ASSERT_TRUE(ask(1, 1.0, 1.0, 25.0));
    // Paced now: the next 16 ms owes only 0.4 of a frame.
    EXPECT_FALSE(ask(1, 1.0, 1.0, 25.0));
    EXPECT_TRUE(ask(-1, 1.0, 1.0, 25.0)) << "direction changed";
    EXPECT_EQ(states["v"].last_direction, -1);
    EXPECT_EQ(states["v"].pull_accumulator, 0.0);
    EXPECT_TRUE(ask(-1, 1.0, 1.0, 25.0)) << "reverse always pulls";
    ASSERT_TRUE(ask(1, 1.0, 1.0, 25.0));
    for (double fps : {1.0, 25.0, 240.0}) {
        EXPECT_TRUE(ask(1, 5.0, 4.5, fps)) << "newest frame 0.5 s before the shown one at " << fps << " fps";
    }
    // Not paused, no cached frame: every decision pulls.
    now += milliseconds(16);
    EXPECT_TRUE(should_pull_video_frame_for_render(states, "v", false, true, 1.0, 1, 1.0, 25.0, 60.0, true, 1, now));
    now += milliseconds(16);
    EXPECT_TRUE(should_pull_video_frame_for_render(states, "v", true, false, std::nullopt, 1, 1.0, 25.0, 60.0, true, 1,
                                                   now));
}

class CadenceTest : public EngineTest {
protected:
    std::shared_ptr<ScriptedVideo> add_video(const std::string& id, double fps) {
        auto video = std::make_shared<ScriptedVideo>();
        video->frames_per_second = fps;
        state().videos[id] = video;
        return video;
    }
};

TEST_F(CadenceTest, MeasuredRateFollowsTheFrameTimesOfPullingRenders) {
    ASSERT_TRUE(render_at(1.0));
    EXPECT_EQ(state().measured_composition_fps, 0.0) << "the first render only stores its time";
    ASSERT_TRUE(render_at(1.010));
    EXPECT_NEAR(state().measured_composition_fps, 100.0, 1e-6);
    ASSERT_TRUE(render_at(1.010001));
    EXPECT_NEAR(state().measured_composition_fps, 100.0, 1e-6) << "1 µs later: unchanged";
    ASSERT_TRUE(render_at(1.030));
    EXPECT_NEAR(state().measured_composition_fps, 0.9 * 100.0 + 0.1 * 50.0, 0.1);
    ASSERT_TRUE(render_at(1.5, false));
    EXPECT_NEAR(state().measured_composition_fps, 95.0, 0.1) << "a render without pulling measures nothing";
}

TEST_F(CadenceTest, RendersPullASlowClipAtItsOwnCadence) {
    struct Case {
        double clip_fps;
        double composition_fps;
        int renders;
        int expected_pulls;
        int tolerance;
    };
    for (const Case& c : {Case{25.0, 60.0, 60, 25, 2}, Case{28.0, 30.0, 30, 30, 0}}) {
        SetUp();
        auto video = add_video("clip", c.clip_fps);
        video->picture = filled({255, 0, 0, 255});
        engine().set_layers_dual({video_layer("L1", "clip")}, {});
        // The first render has no cached frame yet and the next measures the
        // rate; counting starts once the clip is being paced.
        ASSERT_TRUE(render_at(0.0));
        ASSERT_TRUE(render_at(1.0 / c.composition_fps));
        const int before = video->pulls;
        for (int i = 2; i < c.renders + 2; ++i) ASSERT_TRUE(render_at(i / c.composition_fps));
        EXPECT_NEAR(video->pulls - before, c.expected_pulls, c.tolerance)
            << c.clip_fps << " fps at " << c.composition_fps;

        // Every new frame counts one advance; in between, the same frame repeats.
        const auto records = engine().collect_video_playback_metrics(c.composition_fps, 1234);
        ASSERT_EQ(records.size(), 1u);
        const VideoPlaybackMetrics& record = records[0];
        EXPECT_EQ(record.composition_source_advances, static_cast<std::uint64_t>(video->pulls));
        EXPECT_EQ(record.composition_repeated_frames,
                  static_cast<std::uint64_t>(c.renders + 2) - record.composition_source_advances);
        EXPECT_EQ(record.cadence_interval_1 + record.cadence_interval_2 + record.cadence_interval_3 +
                      record.cadence_interval_4_plus,
                  record.composition_source_advances - 1);
        EXPECT_EQ(record.cadence_stutter_events, 0u);
        EXPECT_NEAR(record.composition_fps_measured, c.composition_fps, 0.5);
        EXPECT_DOUBLE_EQ(record.media_fps, c.clip_fps);
        EXPECT_EQ(record.sampled_at_unix_ms, 1234u);
    }
}

TEST_F(CadenceTest, HoldLengthsFillIntervalsJitterAndStutters) {
    add_video("v", 25.0);
    engine().set_layers_dual({video_layer("L1", "v")}, {});
    // A 25 fps clip at 60 renders each frame 2.4 times on average.
    auto show = [&](double timestamp, int renders) {
        state().current_frames["v"] = frame_at(timestamp);
        for (int i = 0; i < renders; ++i) update_video_cadence_metrics(state(), 60.0);
    };
    show(0.0, 1);
    const auto& cadence = state().cadence_states.at("v");
    EXPECT_EQ(cadence.source_advances, 1u);
    EXPECT_EQ(cadence.jitter_samples, 0u);
    show(0.0, 2);  // frame 0 stays for 3 renders in all
    show(0.04, 1);
    EXPECT_EQ(cadence.interval_3, 1u);
    EXPECT_NEAR(cadence.jitter_sum_ms, std::abs(3.0 - 2.4) / 60.0 * 1000.0, 1e-9);
    EXPECT_NEAR(cadence.jitter_sum_ms, 10.0, 1e-9);
    EXPECT_EQ(cadence.stutter_events, 0u);
    show(0.04, 3);  // frame 1 stays for 4 renders: a long hold
    show(0.08, 1);
    EXPECT_EQ(cadence.interval_4_plus, 1u);
    EXPECT_EQ(cadence.stutter_events, 1u);
    EXPECT_EQ(cadence.repeat_run_max, 3u);
    show(0.5, 1);  // a jump of many frames after a single render
    EXPECT_EQ(cadence.interval_1, 1u);
    EXPECT_EQ(cadence.stutter_events, 2u);
    EXPECT_EQ(cadence.source_advances, 4u);
    EXPECT_EQ(cadence.repeated_frames, 5u);
}

TEST_F(CadenceTest, OnlyVideosOnScreenAreCountedAndUnloadedOnesForgotten) {
    add_video("shown", 25.0);
    add_video("idle", 25.0);
    state().current_frames["shown"] = frame_at(0.0);
    state().current_frames["idle"] = frame_at(0.0);
    engine().set_layers_dual({}, {video_layer("L2", "shown")});
    update_video_cadence_metrics(state(), 60.0);
    EXPECT_TRUE(state().cadence_states.contains("shown"));
    EXPECT_FALSE(state().cadence_states.contains("idle")) << "loaded but on no layer";

    engine().unload_video("shown");
    EXPECT_FALSE(state().cadence_states.contains("shown"));
    state().cadence_states["shown"] = {};  // left behind by some other path
    update_video_cadence_metrics(state(), 60.0);
    EXPECT_FALSE(state().cadence_states.contains("shown")) << "unloaded";
}

TEST_F(CadenceTest, MetricsHaveOneSortedRecordPerLoadedClip) {
    EXPECT_TRUE(engine().collect_video_playback_metrics(30.0, 0).empty());
    add_video("b", 25.0);
    add_video("a", 50.0);
    engine().set_layers_dual({video_layer("L1", "b")}, {});
    state().current_frames["b"] = frame_at(0.0);
    update_video_cadence_metrics(state(), 30.0);

    const auto records = engine().collect_video_playback_metrics(30.0, 99);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].video_id, "a");
    EXPECT_EQ(records[1].video_id, "b");
    for (const auto& record : records) {
        EXPECT_EQ(record.composition_fps_hint, 30.0);
        EXPECT_EQ(record.composition_fps_measured, 30.0) << "before a render measured a rate";
        // No decoder counters from these decoders.
        EXPECT_EQ(static_cast<const ipc::DecoderMetricsInfo&>(record), ipc::DecoderMetricsInfo{});
        EXPECT_FALSE(record.cadence_avg_jitter_ms.has_value()) << "no frame change yet";
        EXPECT_EQ(record.sampled_at_unix_ms, 99u);
    }
    EXPECT_EQ(records[0].composition_source_advances, 0u) << "a is on no layer";
    EXPECT_EQ(records[1].composition_source_advances, 1u);
}

class SwitchHoldTest : public EngineTest {
protected:
    static constexpr std::array<int, 4> kBlue{0, 0, 255, 255};
    static constexpr std::array<int, 4> kRed{255, 0, 0, 255};
    static constexpr std::array<int, 4> kGreen{0, 255, 0, 255};

    std::shared_ptr<ScriptedVideo> add_clip(const std::string& id, std::array<std::uint8_t, 4> colour, bool delivers) {
        auto video = std::make_shared<ScriptedVideo>();
        video->picture = filled(colour);
        video->delivers = delivers;
        video->queued = 2;  // every render pulls
        state().videos[id] = video;
        return video;
    }
    void show_on_preview(const std::string& video_id) {
        engine().set_layers_dual({}, {solid("bg", {0, 0, 1, 1}), video_layer("L2", video_id)});
    }
    std::array<int, 4> preview_pixel() const { return pixel(engine().pvw_bus_texture(), 32, 18); }
};

TEST_F(SwitchHoldTest, PreviewLayerShowsThePreviousClipUntilTheNewOneHasAFrame) {
    add_clip("A", {255, 0, 0, 255}, true);
    auto b = add_clip("B", {0, 255, 0, 255}, false);
    show_on_preview("A");
    ASSERT_TRUE(render_at(1.0));
    expect_pixel(preview_pixel(), kRed, 0, "A plays");

    show_on_preview("B");
    ASSERT_TRUE(render_at(1.04));
    expect_pixel(preview_pixel(), kRed, 0, "B has no frame: A's last frame holds");
    ASSERT_TRUE(state().layer_video_switch_holds.contains("pvw:L2"));
    EXPECT_EQ(state().layer_video_switch_holds.at("pvw:L2").target_video_id, "B");

    b->delivers = true;
    ASSERT_TRUE(render_at(1.08));
    expect_pixel(preview_pixel(), kGreen, 0, "B's frame");
    EXPECT_TRUE(state().layer_video_switch_holds.empty());
    EXPECT_EQ(state().layer_current_videos.at("pvw:L2"), "B");
}

TEST_F(SwitchHoldTest, SwitchingBackDropsTheHold) {
    add_clip("A", {255, 0, 0, 255}, true);
    add_clip("B", {0, 255, 0, 255}, false);
    show_on_preview("A");
    ASSERT_TRUE(render_at(1.0));
    show_on_preview("B");
    ASSERT_TRUE(render_at(1.04));
    ASSERT_FALSE(state().layer_video_switch_holds.empty());
    show_on_preview("A");
    ASSERT_TRUE(render_at(1.08));
    EXPECT_TRUE(state().layer_video_switch_holds.empty());
    expect_pixel(preview_pixel(), kRed, 0, "A again");
}

TEST_F(SwitchHoldTest, NothingToHoldOrAHoldTooOldDrawsNothing) {
    // A without a frame of its own: nothing held, nothing drawn.
    add_clip("A", {255, 0, 0, 255}, false);
    add_clip("B", {0, 255, 0, 255}, false);
    show_on_preview("A");
    ASSERT_TRUE(render_at(1.0));
    show_on_preview("B");
    ASSERT_TRUE(render_at(1.04));
    EXPECT_TRUE(state().layer_video_switch_holds.empty());
    expect_pixel(preview_pixel(), kBlue, 0, "background");

    // A hold is kept 2 s at most.
    std::dynamic_pointer_cast<ScriptedVideo>(state().videos["A"])->delivers = true;
    show_on_preview("A");
    ASSERT_TRUE(render_at(2.0));
    show_on_preview("B");
    ASSERT_TRUE(render_at(2.04));
    expect_pixel(preview_pixel(), kRed, 0, "held");
    ASSERT_TRUE(render_at(4.04));
    expect_pixel(preview_pixel(), kRed, 0, "2 s: still held");
    ASSERT_TRUE(render_at(4.05));
    EXPECT_TRUE(state().layer_video_switch_holds.empty());
    expect_pixel(preview_pixel(), kBlue, 0, "hold dropped");
}

TEST_F(SwitchHoldTest, ProgrammeAndPreviewSlotsOfOneLayerIdAreIndependent) {
    add_clip("A", {255, 0, 0, 255}, true);
    add_clip("B", {0, 255, 0, 255}, false);
    engine().set_layers_dual({video_layer("L1", "A")}, {video_layer("L1", "A")});
    ASSERT_TRUE(render_at(1.0));
    engine().set_layers_dual({video_layer("L1", "A")}, {video_layer("L1", "B")});
    ASSERT_TRUE(render_at(1.04));
    EXPECT_TRUE(state().layer_video_switch_holds.contains("pvw:L1"));
    EXPECT_FALSE(state().layer_video_switch_holds.contains("pgm:L1"));
    EXPECT_EQ(state().layer_current_videos.at("pgm:L1"), "A");
}

TEST_F(SwitchHoldTest, PlayingDxvClipKeepsTheHoldUntilItMovesPastItsInPoint) {
    // 30 fps: a tolerance of 0.035 s past the in point 0.
    struct Case {
        std::string name;
        bool dxv;
        bool playing;
        double position;
        std::optional<double> frame_time;
        double hold_age;
        bool defers;
    };
    const std::vector<Case> cases{
        {"at its in point", true, true, 0.0, 0.0, 0.1, true},
        {"within the tolerance", true, true, 0.035, 0.035, 0.1, true},
        {"no cached frame", true, true, 0.0, std::nullopt, 0.1, true},
        {"playhead past the tolerance", true, true, 0.04, 0.0, 0.1, false},
        {"frame past the tolerance", true, true, 0.0, 0.04, 0.1, false},
        {"held for more than 2 s", true, true, 0.0, 0.0, 2.01, false},
        {"not a DXV clip", false, true, 0.0, 0.0, 0.1, false},
        {"paused", true, false, 0.0, 0.0, 0.1, false},
    };
    for (const Case& c : cases) {
        auto video = std::make_shared<ScriptedVideo>();
        video->frames_per_second = 30.0;
        video->dxv = c.dxv;
        video->playing = c.playing;
        video->position = c.position;
        state().videos["W"] = video;
        state().current_frames.erase("W");
        if (c.frame_time) state().current_frames["W"] = frame_at(*c.frame_time);
        const auto now = at(10.0);
        const auto held_since = now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c.hold_age));
        EXPECT_EQ(should_defer_layer_switch_for_dxv_motion(state(), "W", held_since, now), c.defers) << c.name;
    }
    EXPECT_FALSE(should_defer_layer_switch_for_dxv_motion(state(), "not loaded", at(10.0), at(10.0)));
}

TEST_F(SwitchHoldTest, DxvClipAtItsInPointKeepsShowingThePreviousClip) {
    add_clip("A", {255, 0, 0, 255}, true);
    auto w = add_clip("W", {0, 255, 0, 255}, false);
    w->dxv = true;
    w->frames_per_second = 30.0;
    show_on_preview("A");
    ASSERT_TRUE(render_at(1.0));
    show_on_preview("W");
    ASSERT_TRUE(render_at(1.04));
    w->delivers = true;  // its first frame is at its in point
    ASSERT_TRUE(render_at(1.08));
    expect_pixel(preview_pixel(), kRed, 0, "W has a frame but has not moved yet");
    w->position = 0.1;
    ASSERT_TRUE(render_at(1.12));
    expect_pixel(preview_pixel(), kGreen, 0, "W is moving");
    EXPECT_TRUE(state().layer_video_switch_holds.empty());
}

}  // namespace
}  // namespace metal_engine::testing
