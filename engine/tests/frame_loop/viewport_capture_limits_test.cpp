// Captures of a bus that never gets a picture do not wait for ever: each is
// dropped once it has waited its time, counted from the tick that first
// found it waiting, and a capture of a screen that is gone is dropped at
// once. The ticks' clock is passed in, so no test waits for real.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "frame_loop/viewport_captures.hpp"
#include "loop_fixture.hpp"
#include "switcher/switcher.hpp"

namespace {

using std::chrono::milliseconds;
using Stage = engine::ViewportCaptureStage;

struct Tick {
    milliseconds at;
    std::vector<std::string> queued_before;  // "screen/file": captures the dispatcher adds before this tick
    std::vector<std::string> waiting_after;  // the files still queued after it
};

struct LimitCase {
    const char* name;
    std::vector<Tick> ticks;
};
void PrintTo(const LimitCase& test_case, std::ostream* out) { *out << test_case.name; }

constexpr milliseconds kLimit = Stage::kGiveUpAfter;
constexpr milliseconds kJustBefore = kLimit - milliseconds(1);

class CaptureLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CaptureLimits, DropCapturesThatNeverGetAPicture) {
    auto state = engine_testing::make_state();
    // A screen nobody renders: its buses have no picture in any tick.
    state->switching.switcher.write()->create_screen("side");
    common::Broadcast<ipc::IpcEvent> events(16);
    auto heard = events.subscribe();
    Stage stage(events);
    const screen_assembly::BlitTextureCache no_pictures;
    const auto start = std::chrono::steady_clock::now();
    for (const Tick& tick : GetParam().ticks) {
        for (const std::string& capture : tick.queued_before) {
            const auto slash = capture.find('/');
            state->requests.pending_snapshot_captures.write()->emplace_back(capture.substr(0, slash), "pgm",
                                                                           capture.substr(slash + 1));
        }
        stage.run(*state, engine_testing::shared_renderer(), no_pictures, start + tick.at);
        std::vector<std::string> waiting;
        for (const auto& queued : *state->requests.pending_snapshot_captures.read()) {
            waiting.push_back(std::get<2>(queued));
        }
        EXPECT_EQ(waiting, tick.waiting_after) << "at " << tick.at.count() << " ms";
    }
    EXPECT_FALSE(heard.try_receive().value) << "nothing was saved";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptureLimits,
    ::testing::Values(
        LimitCase{"waits_until_its_time_is_up",
                  {{milliseconds(0), {"side/a"}, {"a"}}, {kJustBefore, {}, {"a"}}, {kLimit, {}, {}}}},
        LimitCase{"each_counts_from_its_own_first_tick",
                  {{milliseconds(0), {"side/a"}, {"a"}},
                   {milliseconds(6000), {"side/b"}, {"a", "b"}},
                   {kLimit, {}, {"b"}},
                   {milliseconds(6000) + kJustBefore, {}, {"b"}},
                   {milliseconds(6000) + kLimit, {}, {}}}},
        LimitCase{"a_late_first_tick_starts_the_clock",
                  {{milliseconds(0), {}, {}}, {kLimit, {"side/a"}, {"a"}}, {kLimit + kJustBefore, {}, {"a"}},
                   {kLimit * 2, {}, {}}}},
        LimitCase{"a_missing_screen_is_dropped_at_once",
                  {{milliseconds(0), {"gone/a", "side/b"}, {"b"}}, {kLimit, {"gone/c"}, {}}}}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

}  // namespace
