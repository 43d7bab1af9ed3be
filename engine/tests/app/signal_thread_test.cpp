#include "app/signal_thread.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/process_probe.hpp"

namespace {

using namespace std::chrono_literals;

// As main does: before the test runner or any test starts a thread, so that
// no thread of this process can take a termination signal's default action.
const bool signals_blocked_before_main = engine::block_termination_signals().has_value();

// Signal numbers the shutdown action received, in order.
class SignalRecorder {
public:
    engine::SignalThread::SignalHandler handler() {
        return [this](int signal_number) {
            {
                std::lock_guard lock(mutex_);
                received_.push_back(signal_number);
            }
            changed_.notify_all();
        };
    }

    bool wait_for_count(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return received_.size() >= count; });
    }

    std::vector<int> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> received_;
};

std::string received_line(int signal_number) {
    std::string line = "Received signal ";
    line += std::to_string(signal_number);
    line += ", shutting down gracefully...";
    return line;
}

std::size_t occurrences(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) {
        ++count;
    }
    return count;
}

struct SignalCase {
    const char* name;
    int signal_number;

    // Names the case in test output instead of dumping its bytes.
    friend void PrintTo(const SignalCase& test_case, std::ostream* out) { *out << test_case.name; }
};

class TerminationSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminationSignal, SentToTheProcessReachesTheShutdownActionOnceAndIsLogged) {
    ASSERT_TRUE(signals_blocked_before_main);
    LogCapture log;
    SignalRecorder recorder;
    auto started = engine::SignalThread::start(recorder.handler());
    ASSERT_TRUE(started.has_value()) << started.error();

    const int signal_number = GetParam().signal_number;
    ASSERT_EQ(::kill(::getpid(), signal_number), 0);
    ASSERT_TRUE(recorder.wait_for_count(1));
    (*started)->stop();

    EXPECT_EQ(recorder.received(), std::vector<int>{signal_number});
    EXPECT_EQ(occurrences(log.text(), received_line(signal_number)), 1U) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal,
                         ::testing::Values(SignalCase{"Sigterm", SIGTERM}, SignalCase{"Sighup", SIGHUP},
                                           SignalCase{"Sigint", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignalThread, EachLaterSignalReachesTheActionAgain) {
    ASSERT_TRUE(signals_blocked_before_main);
    LogCapture log;
    SignalRecorder recorder;
    auto started = engine::SignalThread::start(recorder.handler());
    ASSERT_TRUE(started.has_value()) << started.error();

    // One at a time: the kernel keeps one pending instance per signal, so two
    // sent before the first is taken would arrive as one.
    const std::vector<int> sent{SIGINT, SIGINT, SIGTERM};
    for (std::size_t index = 0; index < sent.size(); ++index) {
        ASSERT_EQ(::kill(::getpid(), sent[index]), 0);
        ASSERT_TRUE(recorder.wait_for_count(index + 1));
    }
    (*started)->stop();
    EXPECT_EQ(recorder.received(), sent);
    EXPECT_EQ(occurrences(log.text(), received_line(SIGINT)), 2U) << log.text();
}

TEST(SignalThread, AnActionThatThrowsIsLoggedAndLaterSignalsStillArrive) {
    ASSERT_TRUE(signals_blocked_before_main);
    LogCapture log;
    SignalRecorder recorder;
    auto record = recorder.handler();
    bool thrown = false;
    auto started = engine::SignalThread::start([&](int signal_number) {
        record(signal_number);
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("state lock unavailable");
        }
    });
    ASSERT_TRUE(started.has_value()) << started.error();

    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(recorder.wait_for_count(1));
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(recorder.wait_for_count(2));
    (*started)->stop();

    EXPECT_EQ(recorder.received(), (std::vector<int>{SIGTERM, SIGTERM}));
    EXPECT_NE(log.text().find("[Engine] Shutdown request for signal 15 failed: state lock unavailable"), std::string::npos)
        << log.text();
}

TEST(SignalThread, StopJoinsTheThreadAndMayBeRepeated) {
    ASSERT_TRUE(signals_blocked_before_main);
    SignalRecorder recorder;
    auto started = engine::SignalThread::start(recorder.handler());
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(await_threads_named("ov-signals", 1U), 1U);

    (*started)->stop();
    EXPECT_EQ(await_threads_named("ov-signals", 0U), 0U);
    (*started)->stop();
    started->reset();
    EXPECT_TRUE(recorder.received().empty());
}

TEST(SignalThread, RefusesToStartWhereTheSignalsAreNotBlocked) {
    // In a thread of its own, so the rest of the process keeps its mask.
    std::optional<std::string> error;
    std::thread unblocked([&] {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGHUP);
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        auto started = engine::SignalThread::start([](int) {});
        if (!started) {
            error = started.error();
        }
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    });
    unblocked.join();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error,
              "Error setting up signal handler: the termination signals are not blocked; call "
              "block_termination_signals() before starting any thread");
}

TEST(SignalThread, RefusesAnEmptyShutdownAction) {
    auto started = engine::SignalThread::start(nullptr);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "Error setting up signal handler: no shutdown action was given");
}

}  // namespace
