#include "engine_state/engine_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine_state/devices.hpp"
#include "outputs/output_manager.hpp"
#include "common/logging.hpp"
#include "support/scoped_env.hpp"
#include "support/log_lines.hpp"

namespace {

using settings::AppSettings;
using settings::CompositionSettings;

std::unique_ptr<engine::EngineState> build(AppSettings document) {
    return engine::EngineState::create_from_settings(std::move(document), engine::Capabilities{},
                                                     common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity),
                                                     nullptr, nullptr, std::nullopt);
}

struct ProfileCase {
    std::string name;
    CompositionSettings global;
    std::map<std::string, CompositionSettings> saved_profiles;
    std::vector<std::string> saved_screens;
    std::map<std::string, CompositionSettings> expected_profiles;
    std::pair<std::uint32_t, std::uint32_t> expected_size;
    double expected_fps;
};

// Cases print by name, not as raw bytes.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class StateConstructionProfiles : public testing::TestWithParam<ProfileCase> {};

TEST_P(StateConstructionProfiles, EveryScreenGetsItsOwnSizeAtTheGlobalRate) {
    const ProfileCase& c = GetParam();
    AppSettings document;
    document.composition = c.global;
    document.screen_compositions = c.saved_profiles;
    document.switcher_screens = c.saved_screens;
    auto state = build(document);

    auto profiles = state->compositions.screen_compositions.read();
    ASSERT_EQ(profiles->size(), c.expected_profiles.size());
    for (const auto& [id, expected] : c.expected_profiles) {
        ASSERT_TRUE(profiles->contains(id)) << id;
        EXPECT_EQ(profiles->at(id), expected) << id;
    }
    EXPECT_EQ(*state->compositions.composition_size.read(), c.expected_size);
    EXPECT_EQ(*state->compositions.composition_fps.read(), c.expected_fps);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Documents, StateConstructionProfiles,
    testing::Values(
        ProfileCase{"defaults", {60.0, 1920, 1080}, {}, {"main"}, {{"main", {60.0, 1920, 1080}}}, {1920, 1080}, 60.0},
        ProfileCase{"fast_global_small_side_screen",
                    {200.0, 1920, 1080},
                    {{"side", {30.0, 100, 200}}},
                    {"main", "side"},
                    {{"main", {120.0, 1920, 1080}}, {"side", {120.0, 640, 360}}},
                    {1920, 1080},
                    120.0},
        ProfileCase{"main_without_entry_uses_normalised_global",
                    {10.0, 20000, 100},
                    {},
                    {"main"},
                    {{"main", {24.0, 16384, 360}}},
                    {16384, 360},
                    24.0},
        ProfileCase{"main_entry_keeps_its_size_but_not_its_rate",
                    {30.0, 1920, 1080},
                    {{"main", {50.0, 1280, 720}}},
                    {"main"},
                    {{"main", {30.0, 1280, 720}}},
                    {1280, 720},
                    30.0},
        ProfileCase{"nan_global_rate_becomes_default",
                    {kNaN, 1920, 1080},
                    {},
                    {"main", "b"},
                    {{"main", {60.0, 1920, 1080}}, {"b", {60.0, 1920, 1080}}},
                    {1920, 1080},
                    60.0},
        ProfileCase{"profile_of_unknown_screen_is_not_kept",
                    {60.0, 1920, 1080},
                    {{"gone", {30.0, 800, 600}}},
                    {"main"},
                    {{"main", {60.0, 1920, 1080}}},
                    {1920, 1080},
                    60.0}),
    [](const auto& info) { return info.param.name; });

struct ScreensCase {
    std::string name;
    std::vector<std::string> saved_screens;
    std::vector<std::string> expected_screens;
};

// Cases print by name, not as raw bytes.
void PrintTo(const ScreensCase& c, std::ostream* os) { *os << c.name; }

class StateConstructionScreens : public testing::TestWithParam<ScreensCase> {};

TEST_P(StateConstructionScreens, SavedScreensAreRestoredOnceWithPerScreenTables) {
    const ScreensCase& c = GetParam();
    AppSettings document;
    document.switcher_screens = c.saved_screens;
    auto state = build(document);

    EXPECT_EQ(state->switching.switcher.read()->list_screens(), c.expected_screens);
    const auto previews = state->previews.latest_screen_previews.read();
    const auto codecs = state->previews.h264_screen_codecs.read();
    const auto resets = state->previews.h264_screen_stream_resets.read();
    EXPECT_EQ(previews->size(), c.expected_screens.size());
    EXPECT_EQ(codecs->size(), c.expected_screens.size());
    EXPECT_EQ(resets->size(), c.expected_screens.size());
    for (const std::string& id : c.expected_screens) {
        ASSERT_TRUE(previews->contains(id)) << id;
        EXPECT_FALSE(previews->at(id).first.has_value());
        EXPECT_FALSE(previews->at(id).second.has_value());
        EXPECT_EQ(codecs->at(id), "avc1.640028");
        EXPECT_EQ(resets->at(id), 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, StateConstructionScreens,
    testing::Values(ScreensCase{"main_only", {"main"}, {"main"}},
                    ScreensCase{"nothing_saved", {}, {"main"}},
                    ScreensCase{"main_skipped_and_duplicate_refused", {"main", "stage", "stage"}, {"main", "stage"}},
                    ScreensCase{"empty_id_refused_others_kept", {"b", "", "a"}, {"main", "a", "b"}},
                    ScreensCase{"listed_out_of_order", {"z", "main", "m"}, {"main", "m", "z"}}),
    [](const auto& info) { return info.param.name; });

switcher::Layer saved_layer(const std::string& id) {
    return switcher::Layer::create(id, 0, compositor::LayerSource{});
}

struct MultiviewerCase {
    std::string name;
    std::string key;
    std::vector<std::string> also_listed;
    // The screen that should carry the layers; empty when the key is ignored.
    std::string expected_screen;
};

// Cases print by name, not as raw bytes.
void PrintTo(const MultiviewerCase& c, std::ostream* os) { *os << c.name; }

class StateConstructionMultiviewer : public testing::TestWithParam<MultiviewerCase> {};

TEST_P(StateConstructionMultiviewer, ProgramBusIsRestoredOnMultiviewerScreensOnly) {
    const MultiviewerCase& c = GetParam();
    AppSettings document;
    document.switcher_screens = {"main"};
    document.switcher_screens.insert(document.switcher_screens.end(), c.also_listed.begin(), c.also_listed.end());
    document.multiviewer_screens[c.key] = settings::PersistedMultiviewerScreen{{saved_layer("L1"), saved_layer("L2")},
                                                                              std::string("  cue  ")};
    auto state = build(document);

    const auto switcher = state->switching.switcher.read();
    const std::size_t expected_count = 1 + (c.expected_screen.empty() ? c.also_listed.size() : 1);
    EXPECT_EQ(switcher->list_screens().size(), expected_count);
    if (c.expected_screen.empty()) {
        const switcher::Screen* listed = switcher->get_screen(c.key);
        EXPECT_TRUE(listed == nullptr || listed->pgm.layers.empty());
        return;
    }
    const switcher::Screen* screen = switcher->get_screen(c.expected_screen);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->pgm.layers.size(), 2U);
    EXPECT_EQ(screen->pgm.layers[0].id, "L1");
    EXPECT_EQ(screen->pgm.layers[1].id, "L2");
    EXPECT_EQ(screen->pgm.note, std::optional<std::string>("cue"));
    EXPECT_TRUE(screen->pvw.layers.empty());
    EXPECT_TRUE(state->compositions.screen_compositions.read()->contains(c.expected_screen));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, StateConstructionMultiviewer,
    testing::Values(MultiviewerCase{"plain_multiviewer", "multiviewer", {}, "multiviewer"},
                    MultiviewerCase{"numbered_mixed_case", "MultiViewer_2", {}, "MultiViewer_2"},
                    MultiviewerCase{"also_listed_created_once", "multiviewer_1", {"multiviewer_1"}, "multiviewer_1"},
                    MultiviewerCase{"blank_padded_key_lands_on_trimmed_screen", " MultiViewer_3 ", {}, "MultiViewer_3"},
                    MultiviewerCase{"blank_padded_key_of_listed_screen", "  multiviewer_4", {"multiviewer_4"},
                                    "multiviewer_4"},
                    MultiviewerCase{"ordinary_screen_ignored", "stage", {"stage"}, ""},
                    MultiviewerCase{"lookalike_ignored", "multiviewerX", {}, ""}),
    [](const auto& info) { return info.param.name; });

TEST(StateConstruction, RefusedScreenIsLoggedWithTheSwitcherReason) {
    ScopedEnv env({"OV_LOG"});
    switcher::Switcher reference;
    ASSERT_TRUE(reference.create_screen("stage").has_value());
    const std::string duplicate_reason = reference.create_screen("stage").error();

    AppSettings document;
    document.switcher_screens = {"main", "stage", "stage"};
    testing::internal::CaptureStdout();
    common::init_logging("info", std::nullopt);
    auto state = build(document);
    const std::string out = support::log_messages(testing::internal::GetCapturedStdout());

    std::string expected = "[Settings] Failed to restore screen 'stage': ";
    expected.append(duplicate_reason);
    expected.append("\n");
    EXPECT_EQ(out, expected);
}

TEST(StateConstruction, StartsWithEmptyQueuesAndLateMembersAbsent) {
    auto state = build(AppSettings{});
    EXPECT_TRUE(state->devices->output_requests.take_all().empty());
    EXPECT_TRUE(state->requests.video_requests.take_all().empty());
    EXPECT_TRUE(state->requests.image_requests.take_all().empty());
    EXPECT_TRUE(state->requests.timeline_requests.take_all().empty());
    EXPECT_TRUE(state->requests.grid_requests.take_all().empty());
    EXPECT_TRUE(state->requests.timeline_render_requests.take_all().empty());
    EXPECT_TRUE(state->requests.text_generator_requests.take_all().empty());
    EXPECT_TRUE(state->requests.capture_requests.take_all().empty());
    EXPECT_TRUE(state->devices->desktop_capture_requests.take_all().empty());
    EXPECT_TRUE(state->devices->airplay_requests.take_all().empty());
    EXPECT_TRUE(state->requests.switcher_requests.take_all().empty());
    EXPECT_TRUE(state->requests.shader_requests.take_all().empty());
    EXPECT_TRUE(state->requests.touch_requests.take_all().empty());

    EXPECT_FALSE(*state->status.shutdown.read());
    EXPECT_EQ(state->playback.next_timeline_render_job.load(), 1U);
    EXPECT_EQ(state->previews.h264_update_seq.load(), 0U);
    EXPECT_FALSE(state->devices->ndi_manager);
    EXPECT_FALSE(state->devices->syphon_manager);
    EXPECT_FALSE(state->devices->desktop_capture_manager);
    EXPECT_FALSE(state->devices->orvane_display_manager);
    EXPECT_FALSE(*state->devices->webrtc_manager.read());
    EXPECT_FALSE(state->devices->output_manager.read()->has_value());
    EXPECT_TRUE(state->devices->airplay_receivers.read()->empty());
}

TEST(StateConstruction, BroadcastChannelsHaveTheirCapacities) {
    auto state = build(AppSettings{});
    EXPECT_EQ(state->status.event_tx.capacity(), 256U);
    EXPECT_EQ(state->previews.preview_tx.capacity(), 16U);
    // The event channel keeps no receiver of its own, so sending to nobody is
    // allowed and a late subscriber sees only what follows.
    EXPECT_EQ(state->status.event_tx.send(ipc::IpcEvent{ipc::PresetsChangedEvent{}}), 0U);
    auto receiver = state->status.event_tx.subscribe();
    EXPECT_EQ(receiver.try_receive().status, common::BroadcastStatus::empty);
}

TEST(StateConstruction, HandsTheSavedSessionToGridsAndAudio) {
    AppSettings document;
    document.grid_last_session_active_slots = {{"show", {{"layer1", "slot3"}}}};
    document.audio_mixer.persistent_inputs = {"loopback:monitor"};
    auto state = build(document);

    EXPECT_EQ(state->playback.grids.read()->last_session_active_slots(), document.grid_last_session_active_slots);
    EXPECT_EQ(outputs::persistent_output_audio_inputs(), document.audio_mixer.persistent_inputs);
    EXPECT_EQ(*state->persisted.settings.read(), document);
}

TEST(StateConstruction, UnreadableDocumentGivesDefaults) {
    ScopedEnv env({"HOME"});
    const auto home = std::filesystem::path(testing::TempDir()) / "state_unreadable_home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(AppSettings::settings_dir(home));
    std::ofstream(AppSettings::settings_file(home)) << "{ not json";
    ScopedEnv::set("HOME", home.string());

    auto state = engine::EngineState::create(engine::Capabilities{},
                                             common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity),
                                             nullptr, nullptr, home.string());
    EXPECT_EQ(*state->persisted.settings.read(), AppSettings{});
    EXPECT_EQ(state->switching.switcher.read()->list_screens(), std::vector<std::string>{"main"});
}

// The state loads from and saves to the home folder it is handed, whatever
// HOME says by then.
TEST(StateConstruction, SettingsStayInTheHomeItWasGiven) {
    ScopedEnv env({"HOME"});
    const auto home = std::filesystem::path(testing::TempDir()) / "state_given_home";
    std::filesystem::remove_all(home);
    AppSettings document;
    document.switcher_screens.push_back("stage");
    ASSERT_TRUE(document.save(home, settings::SettingsLog::standard()));

    auto state = engine::EngineState::create(engine::Capabilities{},
                                             common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity),
                                             nullptr, nullptr, home.string());
    EXPECT_EQ(state->persisted.settings.read()->switcher_screens, document.switcher_screens);

    AppSettings changed = *state->persisted.settings.read();
    changed.switcher_screens.push_back("side");
    state->persisted.settings_writer.submit(changed, "save failed: ");
    ASSERT_TRUE(state->persisted.settings_writer.flush());
    const auto saved = AppSettings::load(home, settings::SettingsLog::standard());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->switcher_screens, changed.switcher_screens);
    std::filesystem::remove_all(home);
}

struct ScreenProfileCase {
    std::string name;
    std::string screen_id;
    std::optional<CompositionSettings> stored;  // written with set_screen_composition_profile
    double composition_fps;
    CompositionSettings expected;
};

void PrintTo(const ScreenProfileCase& c, std::ostream* os) { *os << c.name; }

class ScreenCompositionProfile : public testing::TestWithParam<ScreenProfileCase> {};

TEST_P(ScreenCompositionProfile, OwnSizeAtTheMainRate) {
    const ScreenProfileCase& c = GetParam();
    AppSettings document;
    document.composition = {60.0, 1280, 720};
    auto state = build(document);
    *state->compositions.composition_fps.write() = c.composition_fps;
    if (c.stored) {
        state->compositions.set_screen_composition_profile(c.screen_id, *c.stored);
    }
    EXPECT_EQ(state->compositions.get_screen_composition_profile(c.screen_id), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenCompositionProfile,
    testing::Values(ScreenProfileCase{"main_from_construction", "main", std::nullopt, 60.0, {60.0, 1280, 720}},
                    ScreenProfileCase{"unknown_screen_takes_main_size", "side", std::nullopt, 50.0, {50.0, 1280, 720}},
                    ScreenProfileCase{"stored_size_kept_rate_ignored", "side", CompositionSettings{30.0, 800, 600}, 50.0,
                                      {50.0, 800, 600}},
                    ScreenProfileCase{"stored_size_normalised", "side", CompositionSettings{30.0, 10, 99999}, 200.0,
                                      {120.0, 640, 16384}}),
    [](const auto& info) { return info.param.name; });

TEST(StateRules, StreamResetGenerationStopsAtTheMaximum) {
    auto state = build(AppSettings{});
    state->previews.mark_h264_screen_stream_reset("main");
    state->previews.mark_h264_screen_stream_reset("main");
    EXPECT_EQ(state->previews.h264_screen_stream_resets.read()->at("main"), 2U);

    (*state->previews.h264_screen_stream_resets.write())["main"] = std::numeric_limits<std::uint64_t>::max() - 1;
    state->previews.mark_h264_screen_stream_reset("main");
    state->previews.mark_h264_screen_stream_reset("main");
    EXPECT_EQ(state->previews.h264_screen_stream_resets.read()->at("main"), std::numeric_limits<std::uint64_t>::max());

    // A screen created after construction starts its own count.
    state->previews.mark_h264_screen_stream_reset("later");
    EXPECT_EQ(state->previews.h264_screen_stream_resets.read()->at("later"), 1U);
}

TEST(StateRules, ViewportEffectsDefaultToOff) {
    auto state = build(AppSettings{});
    EXPECT_EQ(state->switching.viewport_effects("main:pgm"), std::pair(false, false));
    (*state->switching.viewport_effect_state.write())["main:pgm"] = {true, false};
    EXPECT_EQ(state->switching.viewport_effects("main:pgm"), std::pair(true, false));
    EXPECT_EQ(state->switching.viewport_effects("main:pvw"), std::pair(false, false));
}

TEST(StateRules, RenderJobNumbersStartAtOneAndNeverRepeat) {
    auto state = build(AppSettings{});
    EXPECT_EQ(state->playback.take_timeline_render_job_id(), 1U);
    EXPECT_EQ(state->playback.take_timeline_render_job_id(), 2U);
    EXPECT_EQ(state->playback.next_timeline_render_job.load(), 3U);
}

TEST(StateRules, ShutdownGoesTrueAndStays) {
    auto state = build(AppSettings{});
    EXPECT_FALSE(state->status.shutdown_requested());
    state->status.request_shutdown();
    state->status.request_shutdown();
    EXPECT_TRUE(state->status.shutdown_requested());
}

TEST(StateRules, GridRuntimeActiveFollowsTheSet) {
    auto state = build(AppSettings{});
    EXPECT_FALSE(state->playback.is_grid_runtime_active("show"));
    *state->playback.active_grid_runtimes.write() = {"show"};
    EXPECT_TRUE(state->playback.is_grid_runtime_active("show"));
    EXPECT_FALSE(state->playback.is_grid_runtime_active("Show"));
}

TEST(StateRules, WokenSenderSeesTheNewSequence) {
    auto state = build(AppSettings{});
    std::uint64_t seen_by_sender = 0;
    // The wait checks the number under the notifier's mutex, so the result is
    // the same whether the update lands before or after the sender waits.
    std::thread sender([&] {
        seen_by_sender = state->previews.h264_update_notify.wait_for_change(state->previews.h264_update_seq, 0, std::chrono::minutes(1));
    });
    state->previews.notify_h264_update();
    sender.join();
    EXPECT_EQ(seen_by_sender, 1U);
    EXPECT_EQ(state->previews.h264_update_seq.load(), 1U);
}

TEST(EngineStateQueues, EveryRequestQueueIsBoundedAndDropsTheNewest) {
    auto state = build(AppSettings{});
    for (std::size_t i = 0; i < engine::kRequestQueueCapacity; ++i) {
        engine::SwitcherRequest cut;
        cut.kind = engine::SwitcherRequest::Kind::cut;
        cut.screen_id = "main" + std::to_string(i);
        ASSERT_TRUE(state->requests.switcher_requests.push(std::move(cut)));
    }
    engine::SwitcherRequest late;
    late.screen_id = "late";
    EXPECT_FALSE(state->requests.switcher_requests.push(late));
    const auto taken = state->requests.switcher_requests.take_all();
    ASSERT_EQ(taken.size(), engine::kRequestQueueCapacity);
    EXPECT_EQ(taken.front().screen_id, "main0");
    EXPECT_EQ(taken.back().screen_id, "main" + std::to_string(engine::kRequestQueueCapacity - 1));
    EXPECT_EQ(state->devices->output_requests.capacity(), engine::kRequestQueueCapacity);
    EXPECT_EQ(state->requests.video_requests.capacity(), engine::kRequestQueueCapacity);
    EXPECT_EQ(state->requests.touch_requests.capacity(), engine::kRequestQueueCapacity);
}

}  // namespace
