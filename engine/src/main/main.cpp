#include <CLI/CLI.hpp>

#include <string>

#include "common/logging.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Orvane engine: the live-show media server"};

    std::string socket_address = "127.0.0.1:9000";
    app.add_option("--socket", socket_address, "TCP bind address for IPC (format: host:port)")
        ->capture_default_str();

    std::string log_level = "info";
    app.add_option("--log-level", log_level,
                   "Log level: trace, debug, info, warn, error or off (OV_LOG overrides it)")
        ->capture_default_str();

    bool demo = false;
    app.add_flag("--demo", demo, "Accepted for compatibility; no effect yet");

    bool metal_renderer = false;
    app.add_flag("--metal-renderer", metal_renderer, "Accepted for compatibility; no effect on Linux");

    CLI11_PARSE(app, argc, argv);

    common::init_engine_tracing(log_level);
    common::log_info("[Engine] Starting Orvane engine");
    return 0;
}
