#include "common/owned_thread.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/logging.hpp"
#include "support/log_lines.hpp"

namespace {

std::string current_thread_name() {
    std::array<char, 64> name{};
    ::pthread_getname_np(::pthread_self(), name.data(), name.size());
    return name.data();
}

TEST(OwnedThread, RunsUnderItsNameCutToTheLinuxLimit) {
    std::string seen;
    {
        common::OwnedThread thread("settings-writer-thread", [&] { seen = current_thread_name(); });
        thread.join();
        EXPECT_EQ(thread.name(), "settings-writer-thread");
    }
    EXPECT_EQ(seen, "settings-writer");
}

TEST(OwnedThread, DestroyingItAsksTheBodyToStopAndWaitsForIt) {
    std::atomic<bool> started{false};
    bool finished = false;
    {
        common::OwnedThread thread("stop-wait", [&](common::StopToken stop) {
            started = true;
            while (!stop.stop_requested()) {
                std::this_thread::yield();
            }
            finished = true;
        });
        while (!started) {
            std::this_thread::yield();
        }
    }
    EXPECT_TRUE(finished);
}

TEST(OwnedThread, AnExplicitStopEndsTheBodyBeforeTheOwnerJoins) {
    std::optional<common::OwnedThread> thread;
    std::atomic<int> rounds{0};
    thread.emplace("explicit-stop", [&](common::StopToken stop) {
        while (!stop.stop_requested()) {
            rounds.fetch_add(1);
            std::this_thread::yield();
        }
    });
    thread->request_stop();
    thread->join();
    EXPECT_FALSE(thread->joinable());
    const int after_join = rounds.load();
    thread.reset();
    EXPECT_EQ(rounds.load(), after_join);
}

TEST(OwnedThread, WhatEscapesTheBodyIsLoggedWithTheNameAndTheProcessGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> body;
        std::string expected;
    };
    const std::array<Case, 2> cases{{
        {"escaping-error", [] { throw std::runtime_error("disk gone"); },
         "[Thread] 'escaping-error' stopped on an uncaught error: disk gone"},
        {"escaping-other", [] { throw 42; },
         "[Thread] 'escaping-other' stopped on an uncaught error of unknown type"},
    }};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        common::init_logging("info", std::nullopt);
        {
            common::OwnedThread thread(c.name, c.body);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(support::log_messages(out), c.expected + "\n") << out;
    }
}

}  // namespace
