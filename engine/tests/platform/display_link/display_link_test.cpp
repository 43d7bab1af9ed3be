#include "platform/display_link/display_link.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "support/wait_until.hpp"

namespace platform::display_link {
namespace {

// Polls (without sleeping) until the link has produced `count` ticks.
bool await_ticks(const DisplayLink& link, std::uint64_t count) {
    return support::wait_until([&] { return link.ticks_produced() >= count; }, std::chrono::seconds(5),
                               support::kYieldOnly);
}

TEST(DisplayLink, OneSlotKeepsOnePendingTickAndDropsTheRest) {
    auto link = DisplayLink::start(200.0, "test-link");
    ASSERT_TRUE(link) << link.error();
    const auto before = (*link)->ticks_produced();
    ASSERT_TRUE(await_ticks(**link, before + 3));
    EXPECT_TRUE((*link)->try_take()) << "a tick waited while nobody took it";
    EXPECT_FALSE((*link)->try_take()) << "the later ones were dropped, not queued";
    EXPECT_EQ((*link)->wait(), WaitResult::tick);
}

TEST(DisplayLink, MissingRateMeansSixtyHertz) {
    for (double rate : {0.0, -5.0, std::nan("")}) {
        auto link = DisplayLink::start(rate, "test-link");
        ASSERT_TRUE(link);
        EXPECT_DOUBLE_EQ((*link)->refresh_hz(), 60.0);
        EXPECT_EQ((*link)->period(), std::chrono::nanoseconds(16'666'666));
    }
}

TEST(DisplayLink, StoppedLinkAnswersAtOnce) {
    auto link = DisplayLink::start(1.0, "test-link");
    ASSERT_TRUE(link);
    (*link)->stop();
    (*link)->try_take();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ((*link)->wait(), WaitResult::stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace platform::display_link
