// The pool alone in its process: no other user of the work library keeps
// workers alive, so what the pool starts it must also end.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "metal_engine/layer_animation_pool.hpp"

namespace metal_engine {
namespace {

std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(LayerAnimationPoolTest, EveryIndexOnceOnNamedWorkersThatEndWithThePool) {
    const std::size_t threads_before = thread_count();
    const pthread_t caller = pthread_self();
    constexpr std::size_t kCount = 4096;
    std::vector<std::atomic<int>> calls(kCount);
    std::mutex names_mutex;
    std::set<std::string> worker_names;
    {
        LayerAnimationPool pool;
        for (int round = 0; round < 4; ++round) {
            pool.for_each_index(kCount, [&](std::size_t index) {
                // Some work per index, so that workers join in.
                volatile double sink = 0.0;
                for (int i = 0; i < 2000; ++i) sink = sink + std::sqrt(static_cast<double>(i + index));
                calls[index].fetch_add(1);
                if (!pthread_equal(pthread_self(), caller)) {
                    std::lock_guard lock(names_mutex);
                    worker_names.insert(thread_name());
                }
            });
        }
    }
    for (std::size_t index = 0; index < kCount; ++index) ASSERT_EQ(calls[index].load(), 4) << index;
    for (const auto& name : worker_names) EXPECT_EQ(name, "layer-animation");
    EXPECT_EQ(thread_count(), threads_before) << "pool workers outlived the pool";
}

}  // namespace
}  // namespace metal_engine
