#pragma once
#include <expected>
#include <string>

// The spine of the engine process: builds every long-lived service in a
// fixed order, runs the frame loop on the calling thread until shutdown is
// requested, cleans up and joins every thread it started.
namespace engine {

// The parsed command line.
struct EngineArgs {
    std::string socket = "127.0.0.1:9000";
    bool demo = false;  // accepted and read by nothing
    std::string log_level = "info";
    bool metal_renderer = true;  // accepted and read by nothing
};

struct StartupFailure {
    enum class Kind {
        // The start-up returned an error: "[Engine] Failed to start: " and status 1.
        returned = 1,
        // A service the engine cannot run without is missing: the message
        // alone, status 101, and no clean-up (nothing has been served yet).
        fatal = 2,
    };
    Kind kind = Kind::returned;
    std::string message;
};

using StartupResult = std::expected<void, StartupFailure>;

inline constexpr int kExitStatusFatalStop = 101;

// Returns only after the frame loop and the clean-up have ended, or when a
// step before the frame loop failed; in both cases every thread it started
// has been joined.
StartupResult run_engine(EngineArgs args);

// Writes what the operator sees for a failed start and answers the exit
// status: 1 for a returned error (stderr line plus an error log event), 101
// for a fatal stop (stderr line).
int report_startup_failure(const StartupFailure& failure);

}  // namespace engine
