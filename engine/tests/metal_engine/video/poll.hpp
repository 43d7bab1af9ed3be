#pragma once
// Waiting on a decoder thread without sleeping a fixed time: poll until the
// condition holds or the deadline passes.
#include <chrono>
#include <thread>

namespace poll {

template <class Condition>
bool until(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::yield();
    }
    return condition();
}

}  // namespace poll

namespace poll {

// The same with a short pause between looks, for long waits on playback that
// runs in real time: it leaves the cores to the decoder.
template <class Condition>
bool every_ms(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

}  // namespace poll
