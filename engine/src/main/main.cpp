#include <CLI/CLI.hpp>

#include <cstdio>
#include <utility>

#include "common/logging.hpp"
#include "app/memory_allocator.hpp"
#include "app/signal_thread.hpp"
#include "app/startup.hpp"
#include "config/startup_switches.hpp"

namespace {

// A command-line error ends the process with this status, as a shell expects.
constexpr int kExitStatusUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: every thread started later inherits the mask, and
    // one thread with the signals open would die by them instead of shutting
    // down in order.
    if (auto blocked = engine::block_termination_signals(); !blocked) {
        std::fprintf(stderr, "%s\n", blocked.error().c_str());
        return engine::kExitStatusFatalStop;
    }
    // Also before any thread starts, so no thread allocates under the
    // allocator's default rule.
    engine::keep_large_blocks_mapped();

    CLI::App app{"Veltrane native render engine", "engine"};
    app.set_help_flag("-h,--help", "Print help");

    engine::EngineArgs args;
    app.add_option("--socket", args.socket, "TCP bind address for IPC (format: host:port)")
        ->type_name("SOCKET")
        ->capture_default_str();
    app.add_flag("--demo", args.demo, "Run in demo mode (no UI required)");
    app.add_option("--log-level", args.log_level, "Log level: trace, debug, info, warn, error")
        ->type_name("LOG_LEVEL")
        ->capture_default_str();
    // On whatever the command line says: the flag can only set it.
    app.add_flag("--metal-renderer", args.metal_renderer,
                 "Use pure Metal renderer (macOS only, zero-copy video) - now default, use --no-metal-renderer to "
                 "disable");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kExitStatusUsageError;
    }

    common::init_engine_tracing(args.log_level, engine::read_logging_switches());
    if (auto result = engine::run_engine(std::move(args)); !result) {
        return engine::report_startup_failure(result.error());
    }
    return 0;
}
