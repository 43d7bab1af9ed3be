#include "common/rw_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "support/wait_until.hpp"

namespace {

using namespace std::chrono_literals;

// A broken lock fails at this deadline instead of hanging the run.
constexpr std::chrono::milliseconds kDeadline{10000};

TEST(RwLock, ReadersShareAndWritersExclude) {
    common::RwLock lock;
    {
        auto first = lock.read();
        auto second = lock.try_read();
        EXPECT_TRUE(second.has_value());
        EXPECT_FALSE(lock.try_write().has_value());
    }
    {
        auto writer = lock.write();
        EXPECT_FALSE(lock.try_read().has_value());
        EXPECT_FALSE(lock.try_write().has_value());
    }
    {
        std::shared_lock shared(lock);  // the standard lock adaptors work as well
        EXPECT_FALSE(lock.try_write().has_value());
    }
    EXPECT_TRUE(lock.try_write().has_value());
}

TEST(RwLock, WaitingWriterTurnsNewReadersAway) {
    common::RwLock lock;
    std::atomic<bool> writer_done{false};
    std::optional<common::RwLock::ReadGuard> held(lock.read());
    std::thread writer([&] {
        auto guard = lock.write();
        writer_done = true;
    });

    // A reader-preferring lock would let this try succeed for ever.
    const bool writer_queued = support::wait_until([&] { return !lock.try_read().has_value(); },
                                                   kDeadline, support::kYieldOnly);
    held.reset();
    writer.join();
    EXPECT_TRUE(writer_queued);
    EXPECT_TRUE(writer_done);
}

TEST(RwLock, WriterIsNotStarvedByARelayOfReaders) {
    common::RwLock lock;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> acquisitions{0};
    // Two readers pass the lock between them so that it is never free of
    // readers: each takes it on its turn and holds it until the other has it
    // too. Only a lock that turns new readers away while a writer waits lets
    // the writer in; the holder notices that by a failing try_read.
    auto relay = [&](std::uint64_t parity) {
        while (!stop) {
            while (!stop && acquisitions % 2 != parity) {
                std::this_thread::yield();
            }
            if (stop) {
                break;
            }
            auto guard = lock.read();
            const std::uint64_t mine = ++acquisitions;
            while (!stop && acquisitions == mine) {
                if (!lock.try_read()) {
                    break;
                }
                std::this_thread::yield();
            }
        }
    };
    std::thread first(relay, 0);
    std::thread second(relay, 1);
    ASSERT_TRUE(support::wait_until([&] { return acquisitions.load() > 100; }, kDeadline, support::kYieldOnly));

    std::atomic<bool> writer_done{false};
    std::thread writer([&] {
        auto guard = lock.write();
        writer_done = true;
    });
    const bool writer_got_in = support::wait_until([&] { return writer_done.load(); }, kDeadline, support::kYieldOnly);
    stop = true;  // ends the relay, so a starved writer can finish and be joined
    writer.join();
    first.join();
    second.join();
    EXPECT_TRUE(writer_got_in) << "writer waited 10 s behind " << acquisitions.load() << " relayed reads";
}

}  // namespace
