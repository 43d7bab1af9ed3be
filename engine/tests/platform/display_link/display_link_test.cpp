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
    // A tick produced between the two takes would rightly fill the slot
    // again; on a loaded machine that can happen, so such a round is retried.
    bool judged = false;
    for (int round = 0; round < 50 && !judged; ++round) {
        const auto before = (*link)->ticks_produced();
        ASSERT_TRUE(await_ticks(**link, before + 3));
        const auto produced = (*link)->ticks_produced();
        const bool first = (*link)->try_take();
        const bool second = (*link)->try_take();
        if ((*link)->ticks_produced() != produced) continue;
        judged = true;
        EXPECT_TRUE(first) << "a tick waited while nobody took it";
        EXPECT_FALSE(second) << "the later ones were dropped, not queued";
    }
    ASSERT_TRUE(judged) << "every round had a tick between its two takes";
    // A wait gives up after two periods; on a loaded machine the ticking
    // thread can be later than that, which is a time-out, not a fault.
    WaitResult waited = WaitResult::timed_out;
    for (int attempt = 0; attempt < 500 && waited == WaitResult::timed_out; ++attempt) {
        waited = (*link)->wait();
    }
    EXPECT_EQ(waited, WaitResult::tick);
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
