#pragma once
// Waiting in a test for what another thread or process does: the condition
// is looked at again and again until it holds or the deadline passes, and
// once more at the deadline. The deadline only keeps a broken case from
// hanging the run; it is never what a test judges, so callers pass a
// generous one.
#include <chrono>
#include <thread>

namespace support {

// A pause of nothing: the waiting thread only yields between looks.
inline constexpr std::chrono::milliseconds kYieldOnly{0};

// `pause` between looks: a short sleep leaves the cores to the threads under
// test; zero only yields, for waits on a thread that should be quick.
template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds deadline,
                std::chrono::milliseconds pause = std::chrono::milliseconds(1)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) {
            return true;
        }
        if (pause.count() > 0) {
            std::this_thread::sleep_for(pause);
        } else {
            std::this_thread::yield();
        }
    }
    return condition();
}

}  // namespace support
