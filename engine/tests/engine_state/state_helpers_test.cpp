#include "engine_state/state_helpers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>
#include <stdexcept>
#include <ostream>
#include <string>

#include "engine_state/locked.hpp"
#include "engine_state/previews.hpp"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct ClampCase {
    std::string name;
    float value, min_value, max_value, fallback, expected;
};

// Cases print by name, not as raw bytes.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class FiniteClamp : public testing::TestWithParam<ClampCase> {};

TEST_P(FiniteClamp, GivesAFiniteValueInsideTheRange) {
    const ClampCase& c = GetParam();
    EXPECT_EQ(engine::finite_clamp(c.value, c.min_value, c.max_value, c.fallback), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FiniteClamp,
    testing::Values(ClampCase{"nan_takes_fallback", kNaN, 0.0F, 1.0F, 0.5F, 0.5F},
                    ClampCase{"positive_infinity_fallback_clamped", kInf, 0.0F, 1.0F, 2.0F, 1.0F},
                    ClampCase{"negative_infinity_fallback_clamped", -kInf, 0.0F, 1.0F, -3.0F, 0.0F},
                    ClampCase{"inside_kept", 0.25F, 0.0F, 1.0F, 0.5F, 0.25F},
                    ClampCase{"below_raised", -0.1F, 0.0F, 1.0F, 0.5F, 0.0F},
                    ClampCase{"above_lowered", 7.0F, 0.0F, 1.0F, 0.5F, 1.0F},
                    ClampCase{"bounds_kept", 1.0F, 0.0F, 1.0F, 0.5F, 1.0F},
                    ClampCase{"nan_with_nan_fallback_gives_min", kNaN, 0.2F, 1.0F, kNaN, 0.2F},
                    ClampCase{"largest_float_lowered", std::numeric_limits<float>::max(), -5.0F, 5.0F, 0.0F, 5.0F}),
    [](const auto& info) { return info.param.name; });

TEST(FiniteOr, ReplacesOnlyNonFiniteValues) {
    EXPECT_EQ(engine::finite_or(kNaN, 3.0F), 3.0F);
    EXPECT_EQ(engine::finite_or(kInf, 3.0F), 3.0F);
    EXPECT_EQ(engine::finite_or(-kInf, 3.0F), 3.0F);
    EXPECT_EQ(engine::finite_or(-0.0F, 3.0F), -0.0F);
    EXPECT_EQ(engine::finite_or(1e30F, 3.0F), 1e30F);
    EXPECT_EQ(engine::finite_or(std::numeric_limits<float>::denorm_min(), 3.0F),
              std::numeric_limits<float>::denorm_min());
}

struct ClockCase {
    std::string name;
    std::chrono::system_clock::duration since_epoch;
    std::uint64_t expected_ms;
};

// Cases print by name, not as raw bytes.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class UnixTime : public testing::TestWithParam<ClockCase> {};

TEST_P(UnixTime, CountsWholeMillisecondsAndNothingBefore1970) {
    const ClockCase& c = GetParam();
    const auto instant = std::chrono::system_clock::time_point(c.since_epoch);
    EXPECT_EQ(engine::unix_time_ms_at(instant), static_cast<engine::UnixMillis>(c.expected_ms));
}

using std::chrono::duration_cast;
using Sys = std::chrono::system_clock::duration;

INSTANTIATE_TEST_SUITE_P(
    Instants, UnixTime,
    testing::Values(ClockCase{"epoch", Sys::zero(), 0},
                    ClockCase{"a_day_before_1970", duration_cast<Sys>(std::chrono::hours(-24)), 0},
                    ClockCase{"just_before_1970", duration_cast<Sys>(std::chrono::microseconds(-1)), 0},
                    ClockCase{"sub_millisecond_truncated", duration_cast<Sys>(std::chrono::microseconds(1999)), 1},
                    ClockCase{"year_2026", duration_cast<Sys>(std::chrono::seconds(1'780'000'000)), 1'780'000'000'000}),
    [](const auto& info) { return info.param.name; });

TEST(UnixTime, NowReadsTheWallClock) {
    const auto before = engine::unix_time_ms_at(std::chrono::system_clock::now());
    const auto now = engine::unix_time_ms_now();
    const auto timer = engine::timer_now_unix_ms();
    const auto after = engine::unix_time_ms_at(std::chrono::system_clock::now());
    EXPECT_LE(before, now);
    EXPECT_LE(now, timer);
    EXPECT_LE(timer, after);
}

struct ProfileCase {
    std::string name;
    settings::CompositionSettings given, expected;
};

// Cases print by name, not as raw bytes.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class NormalizeProfile : public testing::TestWithParam<ProfileCase> {};

TEST_P(NormalizeProfile, ClampsRateAndSize) {
    EXPECT_EQ(engine::normalize_composition_profile(GetParam().given), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, NormalizeProfile,
    testing::Values(ProfileCase{"inside_kept", {50.0, 1280, 720}, {50.0, 1280, 720}},
                    ProfileCase{"low", {1.0, 0, 0}, {24.0, 640, 360}},
                    ProfileCase{"high", {1000.0, 99999, 99999}, {120.0, 16384, 16384}},
                    ProfileCase{"nan_rate", {std::nan(""), 1920, 1080}, {60.0, 1920, 1080}}),
    [](const auto& info) { return info.param.name; });

TEST(RequestQueue, TakesEverythingInOrderAndLeavesItEmpty) {
    engine::RequestQueue<int> queue;
    queue.push(1);
    queue.push(2);
    queue.push(3);
    EXPECT_EQ(queue.take_all(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(queue.take_all().empty());
    queue.push(4);
    EXPECT_EQ(queue.take_all(), std::vector<int>{4});
}

TEST(RequestQueue, AFullQueueDropsTheNewestAndKeepsTheWaitingOnesInOrder) {
    engine::RequestQueue<int> queue("test", 3);
    std::vector<bool> accepted;
    for (int request = 1; request <= 5; ++request) {
        accepted.push_back(queue.push(request));
    }
    EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(queue.take_all(), (std::vector<int>{1, 2, 3}));
    // Taking the queue makes room again.
    EXPECT_TRUE(queue.push(6));
    EXPECT_EQ(queue.take_all(), std::vector<int>{6});
}

TEST(RequestQueue, TheLoopsOwnHandBackIsNeverDropped) {
    engine::RequestQueue<int> queue("test", 2);
    ASSERT_TRUE(queue.push(1));
    ASSERT_TRUE(queue.push(2));
    queue.requeue({3, 4});
    EXPECT_EQ(queue.take_all(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(PoisoningMutex, AnExceptionWhileHeldRefusesLaterUsers) {
    engine::PoisoningMutex<int> manager(0);
    {
        auto guard = manager.lock();
        ASSERT_TRUE(guard.has_value());
        **guard = 5;
    }
    EXPECT_FALSE(manager.is_poisoned());

    try {
        auto guard = manager.lock();
        **guard = 6;
        throw std::runtime_error("device vanished");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(manager.is_poisoned());
    EXPECT_FALSE(manager.lock().has_value());
}

TEST(PoisoningMutex, AnExceptionCaughtInsideTheSectionDoesNotPoison) {
    engine::PoisoningMutex<int> manager(0);
    {
        auto guard = manager.lock();
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
        }
        **guard = 1;
    }
    EXPECT_FALSE(manager.is_poisoned());
    auto guard = manager.lock();
    ASSERT_TRUE(guard.has_value());
    EXPECT_EQ(**guard, 1);
}

}  // namespace
