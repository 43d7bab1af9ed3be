#pragma once
// One guard around every step that may fail by exception on a decoder
// thread: an exception never leaves the thread. The failure is logged with
// the call site's label and the step counts as not done.
#include <exception>
#include <optional>
#include <string_view>
#include <type_traits>

namespace metal_engine::video {

// Logs the failure of a guarded step (with a backtrace for failures of our own code).
void log_guarded_call_failure(std::string_view label, const std::exception* error);

struct GuardedVoid {};

template <class Step>
auto objc_try_call(std::string_view label, Step&& step)
    -> std::optional<std::conditional_t<std::is_void_v<std::invoke_result_t<Step>>, GuardedVoid, std::invoke_result_t<Step>>> {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Step>>) {
            step();
            return GuardedVoid{};
        } else {
            return step();
        }
    } catch (const std::exception& error) {
        log_guarded_call_failure(label, &error);
    } catch (...) {
        log_guarded_call_failure(label, nullptr);
    }
    return std::nullopt;
}

}  // namespace metal_engine::video
