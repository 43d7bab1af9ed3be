// Which media the screens use in a tick, built from a real switcher: the
// audio gains of each screen's buses through a transition, what internal
// screens and preview buses contribute, and what fading layers keep in use.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "frame_loop/tick_media_refs.hpp"
#include "switcher/switcher.hpp"

namespace {

using namespace std::chrono_literals;
using engine::BusGains;
using engine::TickMediaInputs;
namespace src = compositor::source_kinds;
using Clock = std::chrono::steady_clock;

switcher::Layer video_layer(std::string id, std::string video_id, bool restart_on_take = true) {
    switcher::Layer layer = switcher::Layer::create(std::move(id), 0, src::Video{std::move(video_id)});
    layer.restart_on_take = restart_on_take;
    return layer;
}

TEST(TickMediaRefs, BusGainsFollowTheTransitionAndThePreviewMonitor) {
    struct Case {
        const char* name;
        const char* screen_id;
        bool monitor;
        // Time into a one-second transition; none: no transition was started.
        std::optional<Clock::duration> into_transition;
        BusGains expected;
    };
    const Case cases[] = {
        {"halfway through a transition", "main", false, 500ms, {0.5F, 0.5F}},
        {"a quarter through", "main", false, 250ms, {0.75F, 0.25F}},
        {"after the transition ended", "main", false, 1500ms, {1.0F, 0.0F}},
        {"ended, preview monitored", "main", true, 1500ms, {1.0F, 1.0F}},
        {"no transition, preview monitored", "stage", true, std::nullopt, {1.0F, 1.0F}},
        {"no transition", "stage", false, std::nullopt, {1.0F, 0.0F}},
        {"an internal screen mid-transition", "multiviewer", true, 500ms, {0.0F, 0.0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switcher::Switcher switcher;
        if (std::string(c.screen_id) != "main") ASSERT_TRUE(switcher.create_screen(c.screen_id).has_value());
        switcher::Screen& screen = *switcher.get_screen(c.screen_id);
        screen.pvw_audio_monitor = c.monitor;
        if (c.into_transition) {
            const Clock::time_point start = Clock::now();
            screen.take_with_transition(false, switcher::TransitionType::fade, 1.0F, start);
            screen.update(start + *c.into_transition);
        }
        const auto refs = engine::collect_tick_media_refs(switcher, {});
        ASSERT_TRUE(refs.screen_bus_gains.contains(c.screen_id));
        const BusGains gains = refs.screen_bus_gains.at(c.screen_id);
        EXPECT_NEAR(gains.pgm_gain, c.expected.pgm_gain, 1e-4);
        EXPECT_NEAR(gains.pvw_gain, c.expected.pvw_gain, 1e-4);
    }
}

TEST(TickMediaRefs, SourcesAreSortedByBusAndScreenKind) {
    switcher::Switcher switcher;
    ASSERT_TRUE(switcher.create_screen("multiviewer").has_value());
    auto& main = *switcher.get_screen("main");
    main.pgm.layers = {video_layer("a", "on_air"), switcher::Layer::create("cam", 0, src::Capture{"cam1"}),
                       switcher::Layer::create("link", 0, src::OrvaneDisplay{"ipad"})};
    main.pvw.layers = {video_layer("b", "next"), switcher::Layer::create("ndi", 0, src::Ndi{"ndi_pvw"}),
                       switcher::Layer::create("img", 0, src::Image{"poster"})};
    auto& internal = *switcher.get_screen("multiviewer");
    internal.pgm.layers = {video_layer("c", "monitor_clip"), switcher::Layer::create("air", 0, src::AirPlay{"phone"})};

    TickMediaInputs inputs;
    inputs.fading_out.video = {"leaving"};
    inputs.fading_out.ndi = {"ndi_leaving"};
    inputs.shader_input_media_ids = {"shader_clip"};
    const auto refs = engine::collect_tick_media_refs(switcher, inputs);

    using Ids = std::set<std::string>;
    EXPECT_EQ(refs.screen_ids, (std::vector<std::string>{"main", "multiviewer"}));
    EXPECT_EQ(refs.used_video_ids, (Ids{"leaving", "monitor_clip", "next", "on_air", "shader_clip"}));
    EXPECT_EQ(refs.audio_routed_video_ids, (Ids{"leaving", "monitor_clip", "next", "on_air"}));
    EXPECT_EQ(refs.pgm_audible_video_ids, (Ids{"leaving", "on_air"}));
    EXPECT_EQ(refs.silence_candidate_video_ids, (Ids{"monitor_clip"}));
    EXPECT_EQ(refs.pgm_audible_capture_ids, (Ids{"cam1"}));
    EXPECT_EQ(refs.silence_candidate_airplay_ids, (Ids{"phone"}));
    EXPECT_TRUE(refs.pgm_audible_airplay_ids.empty());
    // A live source only on a preview bus is nowhere; a fading one is heard.
    EXPECT_EQ(refs.pgm_audible_ndi_ids, (Ids{"ndi_leaving"}));
    EXPECT_TRUE(refs.silence_candidate_ndi_ids.empty());
    EXPECT_EQ(refs.active_display_link_ids, (Ids{"ipad"}));
    EXPECT_EQ(refs.pgm_audible_display_link_ids, (Ids{"ipad"}));
    EXPECT_TRUE(refs.shared_video_ids.empty());
}

TEST(TickMediaRefs, APreviewSharesAProgramClipOnlyWhenItKeepsPlayingAndComesLater) {
    struct Case {
        const char* name;
        const char* program_screen;
        const char* preview_screen;
        bool restart_on_take;
        bool shared;
    };
    // Screens are walked "main" first, then by id.
    const Case cases[] = {
        {"program walked first", "main", "stage", false, true},
        {"preview walked first", "stage", "main", false, false},
        {"preview restarts on take", "main", "stage", true, false},
        {"same screen", "main", "main", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switcher::Switcher switcher;
        ASSERT_TRUE(switcher.create_screen("stage").has_value());
        switcher.get_screen(c.program_screen)->pgm.layers = {video_layer("p", "clip")};
        switcher.get_screen(c.preview_screen)->pvw.layers = {video_layer("v", "clip", c.restart_on_take)};
        const auto refs = engine::collect_tick_media_refs(switcher, {});
        EXPECT_EQ(refs.shared_video_ids.contains("clip"), c.shared);
        EXPECT_TRUE(refs.used_video_ids.contains("clip"));
    }
}

}  // namespace
