#include "compositor/timer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using compositor::Color;
using Timer = compositor::LayerSource::Timer;

constexpr std::int64_t now_ms = 1'700'000'000'000;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// 2^63 - 1 seconds, where a saturating conversion stops, split into h:m:s.
const std::string largest_hours_minutes_seconds = "2562047788015215:30:07";

// For failure messages: gtest would otherwise print the record's bytes.
std::string describe(const Timer& timer) {
    return testing::PrintToString(std::tuple(timer.duration_seconds, timer.elapsed_seconds, timer.running,
                                             timer.reference_unix_ms));
}

template <class Edit>
Timer make_timer(Edit edit) {
    Timer timer;
    edit(timer);
    return timer;
}

std::tm local_time_at(int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = 124;
    time.tm_mday = 1;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

TEST(TimerEffectiveElapsed, FollowsTheClockOnlyWhileRunning) {
    struct Case {
        const char* name;
        float elapsed_seconds;
        bool running;
        std::int64_t reference_unix_ms;
        std::int64_t now_unix_ms;
        float expected;
    };
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::vector<Case> cases{
        {"stopped ignores the clock", 4.0f, false, now_ms - 3000, now_ms, 4.0f},
        {"running adds the time since the reference", 4.0f, true, now_ms - 3000, now_ms, 7.0f},
        {"no reference counts as now", 4.0f, true, 0, now_ms, 4.0f},
        {"negative reference counts as now", 4.0f, true, -5, now_ms, 4.0f},
        {"reference in the future adds nothing", 4.0f, true, now_ms + 3000, now_ms, 4.0f},
        {"negative elapsed counts as 0 before adding", -10.0f, true, now_ms - 3000, now_ms, 3.0f},
        {"stopped negative elapsed", -10.0f, false, 0, now_ms, 0.0f},
        {"NaN elapsed", nan, false, 0, now_ms, 0.0f},
        {"clock far before the reference does not overflow", 4.0f, true, 1, min, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timer timer;
        timer.elapsed_seconds = c.elapsed_seconds;
        timer.running = c.running;
        timer.reference_unix_ms = c.reference_unix_ms;
        EXPECT_EQ(compositor::timer_effective_elapsed_seconds(timer, c.now_unix_ms), c.expected);
    }
}

TEST(FormatTimerDuration, ShowsTheFieldsAskedFor) {
    struct Case {
        float seconds;
        bool show_hours;
        bool show_seconds;
        bool show_deciseconds;
        std::string expected;
    };
    const std::vector<Case> cases{
        {0.0f, true, true, false, "00:00:00"},
        {90.0f, false, true, false, "01:30"},
        {90.0f, false, false, false, "01"},
        {90.0f, false, true, true, "01:30.0"},
        {3909.4f, true, false, false, "01:05"},
        {3909.4f, true, false, true, "01:05"},  // tenths need seconds
        {3909.4f, true, true, false, "01:05:09"},
        {3909.4f, true, true, true, "01:05:09.4"},
        // Hours appear from one hour on even when not asked for.
        {3600.0f, false, true, false, "01:00:00"},
        {3600.0f, false, false, false, "01:00"},
        {360000.0f, true, true, false, "100:00:00"},
        // Truncated, never rounded up into the next second or minute.
        {3599.9f, false, true, true, "59:59.9"},
        {3599.9f, false, true, false, "59:59"},
        {59.99f, false, true, true, "00:59.9"},
        // Tenths of the 32-bit value a client typed, not of its binary expansion.
        {90.7f, false, true, true, "01:30.7"},
        {-5.0f, true, true, true, "00:00:00.0"},
        {nan, true, true, false, "00:00:00"},
        {1e30f, true, true, true, largest_hours_minutes_seconds + ".7"},
        {infinity, false, true, false, largest_hours_minutes_seconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " hours " << c.show_hours << " seconds " << c.show_seconds
                                        << " tenths " << c.show_deciseconds);
        EXPECT_EQ(compositor::format_timer_duration(c.seconds, c.show_hours, c.show_seconds, c.show_deciseconds),
                  c.expected);
    }
}

TEST(TimerDisplayText, CountsDownUpAndShowsOvertime) {
    struct Case {
        const char* name;
        Timer timer;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"default timer", Timer{}, "00:00:00"},
        {"stopped countdown without hours", make_timer([](Timer& t) {
             t.duration_seconds = 90.0f;
             t.show_hours = false;
         }),
         "01:30"},
        {"running countdown", make_timer([](Timer& t) {
             t.duration_seconds = 10.0f;
             t.elapsed_seconds = 4.0f;
             t.running = true;
             t.reference_unix_ms = now_ms - 3000;
         }),
         "00:00:03"},
        {"running countdown without reference", make_timer([](Timer& t) {
             t.duration_seconds = 10.0f;
             t.elapsed_seconds = 4.0f;
             t.running = true;
         }),
         "00:00:06"},
        {"overtime", make_timer([](Timer& t) {
             t.duration_seconds = 10.0f;
             t.elapsed_seconds = 15.0f;
             t.allow_overtime = true;
         }),
         "-00:00:05"},
        {"past the end without overtime", make_timer([](Timer& t) {
             t.duration_seconds = 10.0f;
             t.elapsed_seconds = 15.0f;
         }),
         "00:00:00"},
        {"negative duration counts as 0", make_timer([](Timer& t) {
             t.duration_seconds = -30.0f;
             t.elapsed_seconds = 5.0f;
             t.allow_overtime = true;
         }),
         "-00:00:05"},
        {"countup in capitals", make_timer([](Timer& t) {
             t.mode = "COUNTUP";
             t.duration_seconds = 100.0f;
             t.elapsed_seconds = 25.0f;
         }),
         "00:00:25"},
        {"misspelt mode counts down", make_timer([](Timer& t) {
             t.mode = "countupp";
             t.duration_seconds = 100.0f;
             t.elapsed_seconds = 25.0f;
         }),
         "00:01:15"},
        {"prefix and suffix", make_timer([](Timer& t) {
             t.duration_seconds = 60.0f;
             t.prefix = "T-";
             t.suffix = " left";
         }),
         "T-00:01:00 left"},
        {"huge countup", make_timer([](Timer& t) {
             t.mode = "countup";
             t.elapsed_seconds = 1e30f;
         }),
         largest_hours_minutes_seconds},
        {"infinite overtime", make_timer([](Timer& t) {
             t.elapsed_seconds = infinity;
             t.allow_overtime = true;
         }),
         "-" + largest_hours_minutes_seconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compositor::timer_display_text(c.timer, now_ms, local_time_at(21, 5, 7)), c.expected);
    }
}

TEST(TimerDisplayText, ClockShowsLocalTimeIn12Or24Hours) {
    struct Case {
        std::tm local_time;
        bool clock_24h;
        bool show_seconds;
        std::string expected;
    };
    const std::vector<Case> cases{
        {local_time_at(21, 5, 7), false, false, "9:05 PM"},
        {local_time_at(21, 5, 7), false, true, "9:05:07 PM"},
        {local_time_at(21, 5, 7), true, true, "21:05:07"},
        {local_time_at(9, 5, 7), true, false, "09:05"},
        {local_time_at(10, 30, 0), false, false, "10:30 AM"},
        {local_time_at(0, 15, 0), false, false, "12:15 AM"},
        {local_time_at(12, 0, 0), false, false, "12:00 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Timer timer;
        timer.mode = "Clock";
        timer.clock_24h = c.clock_24h;
        timer.show_seconds = c.show_seconds;
        timer.duration_seconds = 90.0f;
        EXPECT_EQ(compositor::timer_display_text(timer, now_ms, c.local_time), c.expected);
    }

    Timer framed;
    framed.mode = "clock";
    framed.show_seconds = false;
    framed.prefix = "Now ";
    framed.suffix = "!";
    EXPECT_EQ(compositor::timer_display_text(framed, now_ms, local_time_at(21, 5, 7)), "Now 21:05!");
}

TEST(TimerTextColor, WarnsOnlyNearTheEndOfACountdown) {
    enum class Expected { text, warning, critical };
    struct Case {
        const char* name;
        Timer timer;
        Expected expected;
    };
    // Stopped, so the remaining time is exact.
    const auto countdown_with_warnings = [](float remaining_seconds, auto edit) {
        return make_timer([&](Timer& t) {
            t.warning_colors_enabled = true;
            t.duration_seconds = 100.0f;
            t.elapsed_seconds = 100.0f - remaining_seconds;
            edit(t);
        });
    };
    const auto unchanged = [](Timer&) {};
    const auto reversed = [](Timer& t) {
        t.warning_threshold_seconds = 10.0f;
        t.critical_threshold_seconds = 60.0f;
    };
    const std::vector<Case> cases{
        {"61 s left", countdown_with_warnings(61.0f, unchanged), Expected::text},
        {"60 s left", countdown_with_warnings(60.0f, unchanged), Expected::warning},
        {"10.5 s left", countdown_with_warnings(10.5f, unchanged), Expected::warning},
        {"10 s left", countdown_with_warnings(10.0f, unchanged), Expected::critical},
        {"overtime", countdown_with_warnings(-5.0f, [](Timer& t) { t.allow_overtime = true; }), Expected::critical},
        {"past the end without overtime", countdown_with_warnings(-5.0f, unchanged), Expected::critical},
        {"reversed, 30 s left", countdown_with_warnings(30.0f, reversed), Expected::text},
        {"reversed, 10 s left", countdown_with_warnings(10.0f, reversed), Expected::critical},
        {"negative critical threshold counts as 0", countdown_with_warnings(0.0f, [](Timer& t) {
             t.critical_threshold_seconds = -20.0f;
         }),
         Expected::critical},
        {"negative warning threshold counts as 0", countdown_with_warnings(0.0f, [](Timer& t) {
             t.warning_threshold_seconds = -5.0f;
         }),
         Expected::critical},
        {"mode in capitals", countdown_with_warnings(5.0f, [](Timer& t) { t.mode = "CountDown"; }),
         Expected::critical},
        {"running countdown", countdown_with_warnings(100.0f, [](Timer& t) {
             t.running = true;
             t.reference_unix_ms = now_ms - 40'000;
         }),
         Expected::warning},
        {"warnings disabled", countdown_with_warnings(5.0f, [](Timer& t) { t.warning_colors_enabled = false; }),
         Expected::text},
        {"countup", countdown_with_warnings(5.0f, [](Timer& t) { t.mode = "countup"; }), Expected::text},
        {"misspelt mode", countdown_with_warnings(5.0f, [](Timer& t) { t.mode = "countdwn"; }), Expected::text},
        {"clock", countdown_with_warnings(5.0f, [](Timer& t) { t.mode = "clock"; }), Expected::text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Color expected = c.expected == Expected::critical  ? c.timer.critical_text_color
                               : c.expected == Expected::warning ? c.timer.warning_text_color
                                                                 : c.timer.text_color;
        EXPECT_EQ(compositor::timer_text_color(c.timer, now_ms), expected);
    }
}

TEST(TimerIdentityKey, PrefersANonEmptyInstanceId) {
    struct Case {
        std::optional<std::string> instance_id;
        std::string layer_id;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"orvane_global_timer", "L1", "instance:orvane_global_timer"},
        {"", "L1", "layer:L1"},
        {std::nullopt, "L1", "layer:L1"},
        // The instance id is trimmed; the layer id is taken as it is.
        {" clock-a\t", "L1", "instance:clock-a"},
        {"   ", "L3", "layer:L3"},
        {std::nullopt, " L3", "layer: L3"},
    };
    for (const Case& c : cases) {
        Timer timer;
        timer.instance_id = c.instance_id;
        EXPECT_EQ(compositor::timer_identity_key(timer, c.layer_id), c.expected);
    }
}

TEST(ApplyTimerAction, KeepsTheShownTimeContinuous) {
    // Has run 3 s since it was started with 4 s on it.
    const Timer running = make_timer([](Timer& t) {
        t.duration_seconds = 120.0f;
        t.elapsed_seconds = 4.0f;
        t.running = true;
        t.reference_unix_ms = now_ms - 3000;
    });
    const auto from_running = [&](auto edit) {
        Timer timer = running;
        edit(timer);
        return timer;
    };
    const auto run_state = [](float elapsed_seconds, bool is_running) {
        return [=](Timer& t) {
            t.elapsed_seconds = elapsed_seconds;
            t.running = is_running;
            t.reference_unix_ms = now_ms;
        };
    };
    const auto duration = [](float seconds) { return [=](Timer& t) { t.duration_seconds = seconds; }; };
    const auto unreferenced = [](Timer& t) { t.reference_unix_ms = 0; };
    const auto stopped = [](Timer& t) { t.running = false; };

    struct Case {
        std::string action;
        Timer before;
        Timer after;
    };
    const std::vector<Case> cases{
        {"start", from_running(stopped), from_running(run_state(4.0f, true))},
        {"play", running, from_running(run_state(7.0f, true))},
        {"stop", running, from_running(run_state(7.0f, false))},
        {"pause", from_running(unreferenced), from_running(run_state(4.0f, false))},
        {"  STOP \t", running, from_running(run_state(7.0f, false))},
        {"reset", running, from_running(run_state(0.0f, false))},
        // Minute steps change the length only; a running timer keeps running.
        {"+1m", running, from_running(duration(180.0f))},
        {"plus_minute", running, from_running(duration(180.0f))},
        {"Add_Minute", running, from_running(duration(180.0f))},
        {"plus_1m", running, from_running(duration(180.0f))},
        {"-1m", running, from_running(duration(60.0f))},
        {"minus_minute", running, from_running(duration(60.0f))},
        {"SUB_MINUTE", running, from_running(duration(60.0f))},
        {"minus_1m", running, from_running(duration(60.0f))},
        {"-1m", from_running(duration(30.0f)), from_running(duration(0.0f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.action << "'");
        Timer timer = c.before;
        EXPECT_TRUE(compositor::apply_timer_action(timer, c.action, now_ms));
        EXPECT_TRUE(timer == c.after) << describe(timer) << " instead of " << describe(c.after);
    }
}

TEST(ApplyTimerAction, UnknownActionChangesNothing) {
    Timer timer;
    timer.duration_seconds = 120.0f;
    timer.elapsed_seconds = 4.0f;
    timer.running = true;
    timer.reference_unix_ms = now_ms - 3000;
    const Timer before = timer;
    for (const char* action : {"", "rewind", "start now", "1m", "+ 1m", "minus", "st op"}) {
        SCOPED_TRACE(testing::Message() << "'" << action << "'");
        EXPECT_FALSE(compositor::apply_timer_action(timer, action, now_ms));
        EXPECT_TRUE(timer == before) << describe(timer);
    }
}

TEST(LocalTimeOf, TruncatesMillisecondsTowardTheEarlierSecond) {
    struct Case {
        std::int64_t unix_ms;
        int expected_second;
    };
    // Zones differ from UTC by whole minutes, so the second does not depend on TZ.
    const std::vector<Case> cases{{now_ms, 20}, {now_ms + 999, 20}, {now_ms - 1, 19}, {-1, 59}, {-1001, 58}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unix_ms);
        EXPECT_EQ(compositor::local_time_of(c.unix_ms).tm_sec, c.expected_second);
    }
}

}  // namespace
