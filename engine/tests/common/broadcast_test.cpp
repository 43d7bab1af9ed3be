#include "common/broadcast.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using common::Broadcast;
using common::BroadcastStatus;
using namespace std::chrono_literals;

// Reads until nothing is left, returning the values in order.
std::vector<int> drain(common::BroadcastReceiver<int>& receiver) {
    std::vector<int> values;
    for (auto got = receiver.try_receive(); got.status == BroadcastStatus::received; got = receiver.try_receive()) {
        values.push_back(*got.value);
    }
    return values;
}

TEST(Broadcast, EveryReceiverSeesEveryItemSentAfterItSubscribed) {
    Broadcast<int> sender(8);
    sender.send(1);  // before anyone listens: seen by nobody
    auto first = sender.subscribe();
    sender.send(2);
    auto second = sender.subscribe();
    EXPECT_EQ(sender.send(3), 2u);

    EXPECT_EQ(drain(first), (std::vector<int>{2, 3}));
    EXPECT_EQ(drain(second), (std::vector<int>{3}));
    EXPECT_EQ(first.try_receive().status, BroadcastStatus::empty);
}

TEST(Broadcast, SlowReceiverIsToldHowManyItemsItMissedThenResumesAtTheOldest) {
    struct Case {
        std::size_t capacity;
        int sent;
    };
    for (const Case c : {Case{256, 300}, Case{16, 20}, Case{16, 16}, Case{16, 1000}}) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", sent " + std::to_string(c.sent));
        Broadcast<int> sender(c.capacity);
        auto slow = sender.subscribe();
        auto keeping_up = sender.subscribe();
        std::vector<int> kept_up;
        for (int value = 0; value < c.sent; ++value) {
            EXPECT_EQ(sender.send(value), 2u);  // never blocks, however far behind slow is
            auto got = keeping_up.try_receive();
            ASSERT_EQ(got.status, BroadcastStatus::received);
            kept_up.push_back(*got.value);
        }

        const std::uint64_t expected_missed =
            static_cast<std::uint64_t>(c.sent) > c.capacity ? c.sent - c.capacity : 0;
        if (expected_missed > 0) {
            auto lag = slow.try_receive();
            ASSERT_EQ(lag.status, BroadcastStatus::lagged);
            EXPECT_EQ(lag.missed, expected_missed);
            EXPECT_FALSE(lag.value.has_value());
        }
        std::vector<int> expected;
        for (int value = static_cast<int>(expected_missed); value < c.sent; ++value) {
            expected.push_back(value);
        }
        EXPECT_EQ(drain(slow), expected);
        EXPECT_EQ(kept_up.size(), static_cast<std::size_t>(c.sent));
        EXPECT_EQ(slow.try_receive().status, BroadcastStatus::empty);
    }
}

TEST(Broadcast, LagIsReportedAgainWhenAReceiverFallsBehindTwice) {
    Broadcast<int> sender(4);
    auto receiver = sender.subscribe();
    for (int value = 0; value < 6; ++value) sender.send(value);
    EXPECT_EQ(receiver.try_receive().missed, 2u);
    EXPECT_EQ(*receiver.try_receive().value, 2);
    for (int value = 6; value < 16; ++value) sender.send(value);
    // Retained now: 12..15; the receiver stood at 3.
    auto lag = receiver.try_receive();
    EXPECT_EQ(lag.status, BroadcastStatus::lagged);
    EXPECT_EQ(lag.missed, 9u);
    EXPECT_EQ(drain(receiver), (std::vector<int>{12, 13, 14, 15}));
}

TEST(Broadcast, BlockingReceiveWakesForAnItemFromAnotherThread) {
    Broadcast<int> sender(16);
    auto receiver = sender.subscribe();
    std::thread producer([&sender] { sender.send(42); });
    auto got = receiver.receive(10s);
    producer.join();
    ASSERT_EQ(got.status, BroadcastStatus::received);
    EXPECT_EQ(*got.value, 42);
}

TEST(Broadcast, BlockingReceiveGivesUpAfterItsTimeout) {
    Broadcast<int> sender(16);
    auto receiver = sender.subscribe();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.receive(20ms).status, BroadcastStatus::empty);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
}

TEST(Broadcast, ReceiversDrainWhatIsLeftThenSeeTheChannelClosed) {
    std::optional<Broadcast<int>> sender(std::in_place, 16);
    auto receiver = sender->subscribe();
    {
        Broadcast<int> copy = *sender;  // copies share one channel
        copy.send(7);
    }
    EXPECT_EQ(receiver.try_receive().status, BroadcastStatus::received);  // a copy's end closes nothing
    sender->send(8);
    sender.reset();

    EXPECT_EQ(*receiver.try_receive().value, 8);
    EXPECT_EQ(receiver.try_receive().status, BroadcastStatus::closed);
    EXPECT_EQ(receiver.receive(10s).status, BroadcastStatus::closed);  // answered at once, not after 10 s
}

TEST(Broadcast, ClosingWakesAReceiverBlockedInAnotherThread) {
    std::optional<Broadcast<int>> sender(std::in_place, 16);
    auto receiver = sender->subscribe();
    std::thread closer([&sender] { sender.reset(); });
    EXPECT_EQ(receiver.receive(10s).status, BroadcastStatus::closed);
    closer.join();
}

TEST(Broadcast, CountsLiveReceiversAndRefusesZeroCapacity) {
    Broadcast<int> sender(2);
    EXPECT_EQ(sender.send(0), 0u);
    {
        auto receiver = sender.subscribe();
        auto moved = std::move(receiver);
        EXPECT_EQ(sender.receiver_count(), 1u);
    }
    EXPECT_EQ(sender.receiver_count(), 0u);
    EXPECT_THROW(Broadcast<int>(0), std::invalid_argument);
}

}  // namespace
