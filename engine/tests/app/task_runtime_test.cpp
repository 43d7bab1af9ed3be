#include "app/task_runtime.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <ostream>

#include <string>
#include <thread>
#include <vector>

#include "app/task_runtime_access.hpp"
#include "support/process_probe.hpp"

namespace {

using engine::TaskRuntime;

struct WorkerCountCase {
    const char* name;
    std::size_t requested;
    std::size_t expected;

    // Names the case in test output instead of dumping its bytes.
    friend void PrintTo(const WorkerCountCase& test_case, std::ostream* out) { *out << test_case.name; }
};

class TaskRuntimeWorkers : public ::testing::TestWithParam<WorkerCountCase> {};

TEST_P(TaskRuntimeWorkers, StartsNamedWorkersAndStopJoinsEveryOne) {
    const auto& param = GetParam();
    const std::string prefix = std::string("rt-") + param.name;
    TaskRuntime runtime(param.requested, prefix);
    ASSERT_TRUE(runtime.start().has_value());
    EXPECT_TRUE(runtime.running());
    EXPECT_EQ(runtime.worker_count(), param.expected);
    // Workers name themselves as they start, so the count is awaited.
    EXPECT_EQ(await_threads_named(prefix, param.expected), param.expected);

    runtime.stop();
    EXPECT_FALSE(runtime.running());
    EXPECT_EQ(await_threads_named(prefix, 0U), 0U);
}

INSTANTIATE_TEST_SUITE_P(Counts, TaskRuntimeWorkers,
                         ::testing::Values(WorkerCountCase{"one", 1, 1}, WorkerCountCase{"four", 4, 4},
                                           // Zero workers would accept tasks and never run them.
                                           WorkerCountCase{"zero", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskRuntimeLifecycle, DestructorJoinsWorkersOfARunningRuntime) {
    {
        TaskRuntime runtime(3, "rt-dtor");
        ASSERT_TRUE(runtime.start().has_value());
    }
    EXPECT_EQ(await_threads_named("rt-dtor", 0U), 0U);
}

TEST(TaskRuntimeLifecycle, StopIsIdempotentAndSafeFromSeveralThreadsAtOnce) {
    TaskRuntime runtime(4, "rt-race");
    ASSERT_TRUE(runtime.start().has_value());
    std::vector<std::thread> stoppers;
    for (int index = 0; index < 4; ++index) {
        stoppers.emplace_back([&runtime] { runtime.stop(); });
    }
    for (auto& stopper : stoppers) {
        stopper.join();
    }
    runtime.stop();
    EXPECT_FALSE(runtime.running());
    EXPECT_EQ(await_threads_named("rt-race", 0U), 0U);
}

TEST(TaskRuntimeLifecycle, StartIsRefusedWhileRunningAndAfterStop) {
    TaskRuntime runtime(1, "rt-again");
    ASSERT_TRUE(runtime.start().has_value());

    const auto second = runtime.start();
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "Failed to start task runtime: it is already running");

    runtime.stop();
    const auto restarted = runtime.start();
    ASSERT_FALSE(restarted.has_value());
    EXPECT_EQ(restarted.error(), "Failed to start task runtime: it has been stopped");
    EXPECT_EQ(await_threads_named("rt-again", 0U), 0U);
}

TEST(TaskRuntimeLifecycle, StopBeforeStartLeavesNothingToJoin) {
    TaskRuntime runtime(2, "rt-never");
    runtime.stop();
    EXPECT_FALSE(runtime.running());
    EXPECT_FALSE(runtime.start().has_value());
    EXPECT_EQ(await_threads_named("rt-never", 0U), 0U);
}

// Hands one function to the runtime, as the server tasks hand theirs.
bool post_to(TaskRuntime& runtime, std::function<void()> work) {
    return engine::detail::RuntimeAccess::spawn_on(
        runtime, [&](boost::asio::io_context& context) { boost::asio::post(context, std::move(work)); });
}

class Latch {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(TaskRuntimeTasks, ATaskThatThrowsLeavesItsWorkerServingLaterTasks) {
    LogCapture log;
    // One worker: if the throw took it down, the second task would never run.
    TaskRuntime runtime(1, "rt-throw");
    ASSERT_TRUE(runtime.start().has_value());
    Latch second_ran;
    ASSERT_TRUE(post_to(runtime, [] { throw std::runtime_error("decoder vanished"); }));
    ASSERT_TRUE(post_to(runtime, [&] { second_ran.open(); }));
    EXPECT_TRUE(second_ran.wait());
    runtime.stop();
    EXPECT_NE(log.text().find("[Runtime] Task failed on rt-throw-0: decoder vanished"), std::string::npos) << log.text();
}

TEST(TaskRuntimeTasks, StopFromInsideATaskEndsTheRuntimeWithoutJoiningItself) {
    TaskRuntime runtime(2, "rt-self");
    ASSERT_TRUE(runtime.start().has_value());
    Latch asked;
    ASSERT_TRUE(post_to(runtime, [&] {
        runtime.stop();
        asked.open();
    }));
    ASSERT_TRUE(asked.wait());
    EXPECT_FALSE(runtime.running());
    // No new task is taken once stop has been asked for.
    EXPECT_FALSE(post_to(runtime, [] {}));
    runtime.stop();
    EXPECT_EQ(await_threads_named("rt-self", 0U), 0U);
}

TEST(TaskRuntimeTasks, NothingIsAcceptedBeforeStart) {
    TaskRuntime runtime(1, "rt-early");
    EXPECT_FALSE(post_to(runtime, [] {}));
}

std::string current_thread_name() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// A listener hands its connections to every worker's loop in turn, and each
// loop is run by one worker alone: a connection's work never crosses
// threads, and the connections spread over all the workers.
TEST(TaskRuntimeTasks, ConnectionLoopsAreHandedOutInTurnEachRunByOneWorker) {
    constexpr std::size_t kWorkers = 3;
    TaskRuntime runtime(kWorkers, "rt-lanes");
    ASSERT_TRUE(runtime.start().has_value());
    // Asked for from the loop the server tasks run on, as a listener asks.
    std::vector<boost::asio::io_context::executor_type> handed;
    Latch asked;
    ASSERT_TRUE(engine::detail::RuntimeAccess::spawn_on(runtime, [&](boost::asio::io_context& context) {
        boost::asio::post(context, [&context, &handed, &asked] {
            auto& lanes = boost::asio::use_service<engine::detail::ConnectionLanes>(context);
            for (std::size_t index = 0; index < 2 * kWorkers; ++index) handed.push_back(lanes.next());
            asked.open();
        });
    }));
    ASSERT_TRUE(asked.wait());
    ASSERT_EQ(handed.size(), 2 * kWorkers);

    // Several pieces of work on each loop, and the thread each ran on.
    std::mutex mutex;
    std::vector<std::vector<std::string>> threads(handed.size());
    std::atomic<std::size_t> done{0};
    Latch all_done;
    constexpr std::size_t kPieces = 4;
    for (std::size_t lane = 0; lane < handed.size(); ++lane) {
        for (std::size_t piece = 0; piece < kPieces; ++piece) {
            boost::asio::post(handed[lane], [&, lane] {
                {
                    std::lock_guard lock(mutex);
                    threads[lane].push_back(current_thread_name());
                }
                if (done.fetch_add(1) + 1 == handed.size() * kPieces) all_done.open();
            });
        }
    }
    ASSERT_TRUE(all_done.wait());
    runtime.stop();
    std::vector<std::string> distinct;
    for (std::size_t lane = 0; lane < handed.size(); ++lane) {
        ASSERT_EQ(threads[lane].size(), kPieces);
        for (const std::string& name : threads[lane]) EXPECT_EQ(name, threads[lane].front()) << "loop " << lane;
        EXPECT_EQ(threads[lane].front(), threads[lane % kWorkers].front()) << "loop " << lane << " after a full turn";
        if (std::find(distinct.begin(), distinct.end(), threads[lane].front()) == distinct.end()) {
            distinct.push_back(threads[lane].front());
        }
    }
    EXPECT_EQ(distinct.size(), kWorkers) << "the connections did not reach every worker";
}

}  // namespace
