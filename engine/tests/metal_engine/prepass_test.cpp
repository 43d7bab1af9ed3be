#include "engine_fixture.hpp"
#include "metal_engine/prepass.hpp"
#include "metal_engine/render_caches.hpp"

namespace metal_engine::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

RenderVideoFrame frame_at(double timestamp, platform::gpu::TexturePtr texture = nullptr, std::uint64_t identity = 0) {
    RenderVideoFrame frame;
    frame.timestamp = timestamp;
    frame.source_timestamp = timestamp;
    if (identity != 0) frame.source_identity = identity;
    frame.texture = std::move(texture);
    return frame;
}

// A decoder that hands out whatever frame the test sets.
class FakeVideo : public RenderVideoSource {
public:
    std::optional<RenderVideoFrame> next;
    bool playing = true;
    double frames_per_second = 25.0;
    bool visible = false;
    int play_calls = 0;

    bool is_playing() const override { return playing; }
    double fps() const override { return frames_per_second; }
    std::int8_t direction() const override { return 1; }
    std::size_t queued_frame_count() const override { return 4; }
    std::optional<double> newest_queued_frame_timestamp() const override { return std::nullopt; }
    bool cadence_lock_enabled_for_render() const override { return false; }
    std::optional<RenderVideoFrame> get_current_frame() override { return next; }
    void set_display_fps_hint(double) override {}
    void set_video_visibility(bool value) override { visible = value; }
    void play() override { ++play_calls; }
    float video_opacity() const override { return 1.0f; }
    double duration() const override { return 10.0; }
    std::optional<double> seek_in() const override { return std::nullopt; }
    std::optional<double> seek_out() const override { return std::nullopt; }
    bool is_prores_source() const override { return false; }
    bool is_dxv_source() const override { return false; }
    double current_time() const override { return 0.0; }
    std::optional<ipc::DecoderMetricsInfo> decoder_metrics_snapshot() const override { return std::nullopt; }
};

TEST(PrepassTest, DisplayFpsHintAcceptsOnlyPlainNumbersInRange) {
    const std::vector<std::pair<const char*, double>> cases{
        {nullptr, 60.0}, {"abc", 60.0}, {"10", 60.0}, {"300", 60.0}, {" 50", 60.0},
        {"20", 20.0},    {"240", 240.0}, {"59.94", 59.94}, {"nan", 60.0}};
    for (const auto& [value, expected] : cases) {
        EXPECT_DOUBLE_EQ(parse_display_fps_hint(value), expected) << (value ? value : "unset");
    }
}

TEST(PrepassTest, RevealDecisionsAfterARestart) {
    const auto now = Clock::now();
    struct Case {
        std::string name;
        bool manual;
        bool playing;
        double frame_ts;
        milliseconds since_armed;
        RevealOutcome expected;
    };
    const std::vector<Case> cases{
        {"playing, on target", false, true, 2.0, milliseconds(0), RevealOutcome::Reveal},
        {"playing, far off", false, true, 5.0, milliseconds(400), RevealOutcome::Drop},
        {"playing, far off past hard deadline", false, true, 5.0, milliseconds(2000), RevealOutcome::Reveal},
        {"paused, far off", false, false, 5.0, milliseconds(100), RevealOutcome::Keep},
        {"paused, far off at reveal deadline", false, false, 5.0, milliseconds(350), RevealOutcome::Reveal},
        {"manual, on target", true, true, 2.0, milliseconds(0), RevealOutcome::Reveal},
        {"manual, far off", true, true, 5.0, milliseconds(100), RevealOutcome::Drop},
        {"manual, behind target after reveal deadline", true, true, 1.0, milliseconds(500), RevealOutcome::Drop},
        {"manual, playing past target after reveal deadline", true, true, 5.0, milliseconds(500), RevealOutcome::Reveal},
        {"manual, far off past hard deadline", true, true, 5.0, milliseconds(1200), RevealOutcome::Reveal},
    };
    for (const auto& c : cases) {
        auto restart = make_pending_video_restart(c.manual, false, 2.0, now - c.since_armed);
        const RevealInputs inputs{25.0, c.playing, 1, 10.0, std::nullopt, std::nullopt, false};
        EXPECT_EQ(decide_video_reveal("clip", restart, frame_at(c.frame_ts), inputs, now), c.expected) << c.name;
    }
}

TEST(PrepassTest, ManualProResRestartNeedsTwoDistinctConvergedFrames) {
    const auto now = Clock::now();
    auto restart = make_pending_video_restart(true, false, 2.0, now);
    const RevealInputs prores{25.0, true, 1, 10.0, std::nullopt, std::nullopt, true};
    EXPECT_EQ(decide_video_reveal("clip", restart, frame_at(2.0, nullptr, 7), prores, now), RevealOutcome::Drop);
    EXPECT_EQ(decide_video_reveal("clip", restart, frame_at(2.0, nullptr, 7), prores, now), RevealOutcome::Drop);
    EXPECT_EQ(decide_video_reveal("clip", restart, frame_at(2.04, nullptr, 8), prores, now), RevealOutcome::Reveal);
}

TEST(PrepassTest, CadenceSpreadsASlowClipOverAFastDisplay) {
    std::unordered_map<std::string, VideoRenderCadenceState> states;
    auto now = Clock::now();
    auto ask = [&](std::size_t queued) {
        return should_pull_video_frame_for_render(states, "v", true, true, 1.0, queued, 1.04, 30.0, 60.0, true, 1, now);
    };
    EXPECT_TRUE(ask(1));  // first decision: direction recorded
    int pulls = 0;
    for (int i = 0; i < 60; ++i) {
        now += std::chrono::microseconds(16667);
        pulls += ask(1) ? 1 : 0;
    }
    EXPECT_NEAR(pulls, 30, 1);
    EXPECT_TRUE(ask(3));  // enough queued: always pull
}

TEST(PrepassTest, FrameBlendMixFollowsTheJumpWithHold) {
    const auto now = Clock::now();
    const FrameJump jump{now - milliseconds(40), 1.0, 1.04, 25.0};
    EXPECT_FLOAT_EQ(frame_blend_mix(std::nullopt, 0.5f, 0.0f, now), 1.0f);
    // 40 ms into an 80 ms step (0.04 s at half speed): half way.
    EXPECT_NEAR(frame_blend_mix(jump, 0.5f, 0.0f, now), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(frame_blend_mix(jump, 0.5f, 0.5f, now), 0.0f);
    EXPECT_FLOAT_EQ(frame_blend_mix(FrameJump{now, 1.0, 1.0005, 25.0}, 0.5f, 0.0f, now), 1.0f);
}

class VideoPullTest : public EngineTest {};

TEST_F(VideoPullTest, RestartRevealsTheConvergedFrameAndStartsACuedClip) {
    auto video = std::make_shared<FakeVideo>();
    video->playing = false;
    state().videos["clip"] = video;
    arm_pending_video_restart(state(), "clip", true, true, 2.0, at(1.0));

    video->next = frame_at(7.0, filled({255, 0, 0, 255}));
    Layer layer;
    layer.id = "v";
    layer.source = sources::Video{"clip"};
    engine().set_layers_dual({solid("bg", {0, 0, 1, 1}), layer}, {});
    // Frames right after the restart, well inside its reveal deadlines.
    ASSERT_TRUE(render_at(1.0));
    EXPECT_FALSE(state().current_frames.contains("clip"));  // not converged: dropped
    expect_pixel(pixel(engine().get_composite_texture(), 5, 5), {0, 0, 255, 255}, 0, "nothing shown yet");

    video->next = frame_at(2.0, filled({255, 0, 0, 255}));
    ASSERT_TRUE(render_at(1.04));
    EXPECT_TRUE(video->visible);
    EXPECT_EQ(video->play_calls, 1);
    EXPECT_FALSE(state().pending_video_restarts.contains("clip"));
    expect_pixel(pixel(engine().get_composite_texture(), 5, 5), {255, 0, 0, 255}, 0, "revealed");
}

// Only a manual start hid the clip for its restart; other restarts (a take,
// a seek) leave the clip's visibility as it is when they accept a frame.
TEST_F(VideoPullTest, OnlyAManualStartShowsTheClipWhenItsRestartEnds) {
    struct Case {
        std::string name;
        bool manual_start;
        bool manual_reveal;
        bool visible;
        int play_calls;
    };
    const std::vector<Case> cases{
        {"take or seek", false, false, false, 0},
        {"fresh start", true, false, true, 0},
        {"cued start", true, true, true, 1},
    };
    for (const Case& c : cases) {
        auto video = std::make_shared<FakeVideo>();
        video->playing = false;
        video->next = frame_at(2.0, filled({255, 0, 0, 255}));
        state().videos["clip"] = video;
        arm_pending_video_restart(state(), "clip", c.manual_start, c.manual_reveal, 2.0, at(1.0));
        ASSERT_TRUE(render_at(1.04)) << c.name;
        EXPECT_FALSE(state().pending_video_restarts.contains("clip")) << c.name;
        EXPECT_EQ(video->visible, c.visible) << c.name;
        EXPECT_EQ(video->play_calls, c.play_calls) << c.name;
        state().videos.erase("clip");
    }
}

TEST_F(VideoPullTest, FrameJumpFeedsTheBlenderForASlowProgrammeLayer) {
    auto video = std::make_shared<FakeVideo>();
    state().videos["slow"] = video;
    Layer layer;
    layer.id = "v";
    layer.source = sources::Video{"slow"};
    layer.playback_speed = 0.5f;
    layer.frame_blend.enabled = true;
    engine().set_layers_dual({layer}, {});
    video->next = frame_at(1.0, filled({0, 0, 0, 255}));
    ASSERT_TRUE(render_at(0.0));
    video->next = frame_at(1.04, filled({255, 255, 255, 255}));
    ASSERT_TRUE(render_at(0.04));
    ASSERT_TRUE(state().frame_jumps.contains("slow"));
    ASSERT_TRUE(state().frame_blender->output_for("slow"));
    // Right after the jump the blend still shows mostly the previous (black) frame.
    EXPECT_LT(pixel(engine().get_composite_texture(), 32, 18)[0], 128);

    layer.playback_speed = 1.0f;
    engine().set_layers_dual({layer}, {});
    ASSERT_TRUE(render_at(0.08));
    EXPECT_FALSE(state().frame_blender->output_for("slow"));  // no longer a candidate
}

TEST_F(VideoPullTest, PassWithoutPullTakesNoFrames) {
    auto video = std::make_shared<FakeVideo>();
    video->next = frame_at(1.0, filled({255, 0, 0, 255}));
    state().videos["clip"] = video;
    ASSERT_TRUE(render_at(0.0, false));
    EXPECT_FALSE(state().current_frames.contains("clip"));
}

class RenderCachesTest : public EngineTest {};

TEST_F(RenderCachesTest, EvictionDropsTheOldestFramesButSparesOnesDrawnThisRender) {
    const auto base = at(0.0) - std::chrono::seconds(100);
    for (int i = 0; i < 20; ++i) {
        const std::string id = "v" + std::to_string(i);
        state().current_frames[id] = frame_at(0.0);
        state().cached_frame_last_used[id] = base + std::chrono::seconds(i);
    }
    state().previous_frames["v0"] = frame_at(0.0);
    // v0 and v1 are paused but on screen: drawing them refreshes their use.
    Layer shown;
    shown.id = "a";
    shown.source = sources::Video{"v0"};
    Layer also = shown;
    also.id = "b";
    also.source = sources::Video{"v1"};
    state().current_frames["v0"].texture = filled({255, 0, 0, 255});
    state().current_frames["v1"].texture = filled({255, 0, 0, 255});
    engine().set_layers_dual({shown, also}, {});
    ASSERT_TRUE(render_at(0.0));
    evict_lru_cached_frames(state());
    EXPECT_EQ(state().current_frames.size(), 16u);
    for (const char* kept : {"v0", "v1", "v19"}) EXPECT_TRUE(state().current_frames.contains(kept)) << kept;
    for (const char* gone : {"v2", "v3", "v4", "v5"}) EXPECT_FALSE(state().current_frames.contains(gone)) << gone;
}

TEST_F(RenderCachesTest, CollectionSparesVideosInUseAndWaitsAMinute) {
    state().videos["used"] = std::make_shared<FakeVideo>();
    state().videos["idle"] = std::make_shared<FakeVideo>();
    state().last_gc = at(0.0);
    garbage_collect(state(), {"used"}, at(59.9));
    EXPECT_EQ(state().videos.size(), 2u);  // less than a minute since the last sweep
    garbage_collect(state(), {"used"}, at(60.0));
    EXPECT_TRUE(state().videos.contains("used"));
    EXPECT_FALSE(state().videos.contains("idle"));
    // Handed to the clips' owner, which unloads it as well.
    EXPECT_EQ(engine().take_collected_video_ids(), std::vector<std::string>{"idle"});
}

TEST_F(RenderCachesTest, SwitchHoldKeepsThePreviousClipUntilTheNewOneHasAFrame) {
    const auto red = filled({255, 0, 0, 255});
    state().current_frames["old"] = frame_at(1.0, red);
    Layer layer;
    layer.id = "L";
    layer.source = sources::Video{"old"};
    const auto now = Clock::now();
    refresh_layer_video_switch_state(state(), {layer}, {}, now);
    layer.source = sources::Video{"new"};
    refresh_layer_video_switch_state(state(), {layer}, {}, now);
    const auto* held = resolve_layer_video_frame_for_switch(state(), "pgm", "L", "new");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->texture, red);
    EXPECT_EQ(resolve_layer_video_frame_for_switch(state(), "pvw", "L", "new"), nullptr);

    state().current_frames["new"] = frame_at(0.0, filled({0, 255, 0, 255}));
    refresh_layer_video_switch_state(state(), {layer}, {}, now);
    EXPECT_TRUE(state().layer_video_switch_holds.empty());
    prune_layer_video_switch_state(state(), {}, {}, now);
}

}  // namespace
}  // namespace metal_engine::testing
