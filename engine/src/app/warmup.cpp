#include "app/warmup.hpp"

#include <chrono>
#include <exception>
#include <string>
#include <system_error>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"
#include "engine_state/devices.hpp"
#include "storage/storage_manager.hpp"

namespace engine {

namespace {

void log_count(std::string_view prefix, std::size_t count, std::string_view suffix) {
    std::string line(prefix);
    line += std::to_string(count);
    line += suffix;
    common::log_info(line);
}

void log_failure(std::string_view prefix, const std::string& error) {
    std::string line(prefix);
    line += error;
    common::log_warn(line);
}

}  // namespace

void run_startup_warmup(const EngineState& state) {
    if (auto files = state.media.storage->list_files()) {
        log_count("[Startup] Storage warm-up discovered ", files->size(), " media file(s)");
    } else {
        log_failure("[Startup] Storage warm-up failed to list files: ", files.error());
    }
    if (auto folders = state.media.storage->list_folders()) {
        log_count("[Startup] Storage warm-up discovered ", folders->size(), " folder(s)");
    } else {
        log_failure("[Startup] Storage warm-up failed to list folders: ", folders.error());
    }
    if (state.devices->ndi_manager) {
        std::size_t found = 0;
        bool poisoned = false;
        if (auto manager = state.devices->ndi_manager->lock()) {
            found = (*manager)->discover_sources(std::chrono::milliseconds(0)).size();
        } else {
            poisoned = true;
        }
        if (poisoned) {
            common::log_warn("[Startup] NDI warm-up skipped: manager lock poisoned");
        } else {
            log_count("[Startup] NDI warm-up discovered ", found, " source(s)");
        }
    }
    if (state.devices->syphon_manager) {
        std::size_t found = 0;
        bool poisoned = false;
        if (auto manager = state.devices->syphon_manager->lock()) {
            found = (*manager)->discover_sources().size();
        } else {
            poisoned = true;
        }
        if (poisoned) {
            common::log_warn("[Startup] Syphon warm-up skipped: manager lock poisoned");
        } else {
            log_count("[Startup] Syphon warm-up discovered ", found, " source(s)");
        }
    }
    if (state.devices->orvane_display_manager) {
        // The receiver module browses on its own; the manager is not locked.
        const std::size_t found = orvane_display::discover_sources(std::chrono::milliseconds(400)).size();
        log_count("[Startup] Orvane Display warm-up discovered ", found, " source(s)");
    }
}

std::optional<common::OwnedThread> spawn_headless_startup_warmup(std::shared_ptr<EngineState> state) {
    try {
        return common::OwnedThread("startup-warmup", [state = std::move(state)] {
            // A thread that lets an exception escape ends the whole process.
            try {
                run_startup_warmup(*state);
            } catch (const std::exception& error) {
                log_failure("[Startup] Warm-up failed: ", error.what());
            }
        });
    } catch (const std::system_error& error) {
        log_failure("[Startup] Failed to spawn warm-up thread: ", error.what());
        return std::nullopt;
    }
}

}  // namespace engine
