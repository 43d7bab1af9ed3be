#include "app/startup.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "common/logging.hpp"
#include "app/cleanup.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/engine_state.hpp"
#include "frame_loop/frame_loop.hpp"
#include "engine_state/previews.hpp"
#include "app/server_tasks.hpp"
#include "app/service_startup.hpp"
#include "app/signal_thread.hpp"
#include "config/render_mode_profile.hpp"
#include "config/startup_switches.hpp"
#include "app/task_runtime.hpp"
#include "app/warmup.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/video/decoder_threads.hpp"
#include "outputs/output_manager.hpp"
#include "presets/preset_manager.hpp"
#include "settings/app_settings.hpp"
#include "storage/storage_manager.hpp"

namespace engine {

namespace {

// Shortest text that reads back to the same value: 60, 29.97.
std::string format_fps(double fps) {
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), fps);
    if (error != std::errc{}) {
        return "?";
    }
    return std::string(buffer.data(), end);
}

std::string format_profile(const settings::CompositionSettings& profile) {
    std::string text = std::to_string(profile.width);
    text += 'x';
    text += std::to_string(profile.height);
    text += '@';
    text += format_fps(profile.target_fps);
    text += "fps";
    return text;
}

settings::AppSettings load_settings(const std::optional<std::string>& home) {
    auto loaded = settings::AppSettings::load(home);
    if (!loaded) {
        std::string line = "[Settings] Failed to load, using defaults: ";
        line += loaded.error();
        common::log_warn(line);
        return settings::AppSettings{};
    }
    std::string line = "[Settings] \u2713 Loaded: AirPlay=";
    line += loaded->airplay.resolution;
    line += ", Composition=";
    line += format_profile(loaded->composition);
    common::log_info(line);
    return std::move(*loaded);
}

// A save that a kill interrupted leaves its temporary file behind.
void remove_stale_settings_files(const std::optional<std::string>& home, std::filesystem::file_time_type started) {
    if (auto folder = settings::AppSettings::home_dir(home)) {
        settings::AppSettings::remove_stale_temporary_files(*folder, started, settings::SettingsLog::standard());
    }
}

StartupFailure fatal(std::string message) {
    return StartupFailure{StartupFailure::Kind::fatal, std::move(message)};
}

std::string quoted(const std::filesystem::path& path) {
    std::string text = "\"";
    text += path.string();
    text += '"';
    return text;
}

// Every screen at the global frame rate with its own (normalised) size; the
// main screen's profile then sets the state's composition size and rate.
void apply_composition_settings(EngineState& state, const settings::AppSettings& loaded) {
    const settings::CompositionSettings global = normalize_composition_profile(loaded.composition);
    const std::vector<std::string> screen_ids = state.switching.switcher.read()->list_screens();
    EngineState::Map<settings::CompositionSettings> profiles;
    for (const std::string& id : screen_ids) {
        const auto saved = loaded.screen_compositions.find(id);
        settings::CompositionSettings profile =
            normalize_composition_profile(saved != loaded.screen_compositions.end() ? saved->second : global);
        profile.target_fps = global.target_fps;
        profiles.emplace(id, profile);
    }
    *state.compositions.screen_compositions.write() = std::move(profiles);

    const settings::CompositionSettings main = state.compositions.get_screen_composition_profile("main");
    *state.compositions.composition_size.write() = {main.width, main.height};
    *state.compositions.composition_fps.write() = main.target_fps;

    std::string line = "[Engine] Applied main composition settings: ";
    line += format_profile(main);
    common::log_info(line);
}

void create_live_source_managers(EngineState& state) {
    state.devices->ndi_manager = std::make_shared<PoisoningMutex<ndi::NdiLayerManager>>(ndi::NdiLayerManager{});
    state.devices->syphon_manager = std::make_shared<PoisoningMutex<syphon::SyphonLayerManager>>(syphon::SyphonLayerManager{});
    state.devices->desktop_capture_manager =
        std::make_shared<PoisoningMutex<desktop_capture::DesktopCaptureLayerManager>>(
            desktop_capture::DesktopCaptureLayerManager{});
    state.devices->orvane_display_manager =
        std::make_shared<PoisoningMutex<orvane_display::OrvaneDisplayLayerManager>>(
            orvane_display::OrvaneDisplayLayerManager{});
    // The live sources that saved screens use are attached here once the
    // screen assembly can bootstrap them.
}

void log_startup_switches(const StartupSwitches& switches) {
    if (switches.grid_pvw_scale < 0.999F) {
        std::array<char, 32> scale{};
        std::snprintf(scale.data(), scale.size(), "%.3f", static_cast<double>(switches.grid_pvw_scale));
        std::string line = "[Render] Timeline-preview PVW scaling enabled (OV_GRID_PVW_SCALE=";
        line += scale.data();
        line += "); auto-disabled during transitions";
        common::log_info(line);
    }
    if (switches.atlas_encoder_prefer_software) {
        common::log_info("[H264 Atlas] Software encoder preference enabled via OV_ATLAS_ENCODER_PREFER_SOFTWARE=1");
        std::string line = "[H264 Atlas] Software mode atlas cap: ";
        line += std::to_string(switches.atlas_software_max_width);
        line += 'x';
        line += std::to_string(switches.atlas_software_max_height);
        line += " (override via OV_ATLAS_SOFTWARE_MAX_WIDTH / OV_ATLAS_SOFTWARE_MAX_HEIGHT)";
        common::log_info(line);
    }
    if (switches.h264_atlas_force_keyframe_every_frame) {
        common::log_info("[H264 Atlas] Force keyframe every frame enabled (OV_H264_ATLAS_FORCE_KEYFRAME_EVERY_FRAME=1)");
    }
    if (switches.h264_atlas_stall_recovery) {
        common::log_info("[H264 Atlas] Stall recovery auto-recreate enabled (OV_H264_ATLAS_STALL_RECOVERY=1)");
    }
    common::log_info(switches.displaylink_master_timing
                         ? "[Render Loop] Using CVDisplayLink master timing (software pacing fallback if unavailable)"
                         : "[Render Loop] Using software timing at composition FPS");
}

// The threads and tasks started once the state is shared, stopped in
// reverse order whichever way the start-up ends, so no thread outlives
// run_engine.
struct RunningParts {
    TaskRuntime& runtime;
    std::optional<common::OwnedThread> warmup;
    std::unique_ptr<SignalThread> signals;

    ~RunningParts() {
        if (signals) {
            signals->stop();
        }
        if (warmup && warmup->joinable()) {
            warmup->join();
        }
        runtime.stop();
    }
};

// Serves from the shared state until a shutdown is asked for; every thread
// and task started here is stopped and joined before it returns.
StartupResult serve_until_shutdown(TaskRuntime& runtime, const std::shared_ptr<EngineState>& state,
                                   metal_engine::MetalEngine& renderer,
                                   metal_engine::video::DecoderThreads& decoder_threads,
                                   const std::string& socket_address, std::optional<CleanupDeadline>& deadline) {
    RunningParts running{runtime, spawn_headless_startup_warmup(state), nullptr};
    auto signals = SignalThread::start([state](int /*signal_number*/) {
        SHUTDOWN_REQUESTED.store(true, std::memory_order_relaxed);
        state->status.request_shutdown();
    });
    if (!signals) {
        return std::unexpected(fatal(std::move(signals.error())));
    }
    running.signals = std::move(*signals);
    auto control_status = spawn_control_server_task(runtime, socket_address, state);
    const WebSwitches web = read_web_switches();
    {
        std::string line = "[Web] Starting embedded web server on ";
        line += web.bind_address;
        common::log_info(line);
    }
    spawn_web_server_task(runtime, web, state, {}, control_status);

    // The preview encoders, the atlas composer and the timecode listeners
    // are prepared here once they exist; the switches are read now so an
    // operator sees what they asked for.
    const StartupSwitches switches = read_startup_switches();
    log_startup_switches(switches);

    // Both guards catch everything: the clean-up must run after any
    // failure of the loop, and a failed clean-up must not hide the loop's.
    // From the loop's end on, everything (the loop's decoders, the clean-up,
    // the tasks, the renderer) must be done within the deadline.
    const auto arm_deadline = [&deadline, weak = std::weak_ptr<EngineState>(state)] {
        if (!deadline) {
            deadline.emplace(kCleanupDeadline, [weak] { save_settings_and_exit(weak, kCleanupDeadline); });
        }
    };
    bool loop_failed = false;
    try {
        FrameLoopContext context(*state, renderer, decoder_threads, switches.displaylink_master_timing, switches);
        run_frame_loop(context);
        arm_deadline();
    } catch (...) {
        loop_failed = true;
    }
    arm_deadline();
    common::log_info("[Engine] Render loop stopped, cleaning up");
    bool cleanup_failed = false;
    try {
        run_engine_cleanup(*state);
    } catch (...) {
        cleanup_failed = true;
    }
    if (loop_failed) {
        common::log_error("[Engine] Render loop panicked; shutdown completed with fallback cleanup");
        return std::unexpected(StartupFailure{StartupFailure::Kind::returned, "Render loop panicked"});
    }
    if (cleanup_failed) {
        common::log_error("[Engine] Cleanup panicked; returning controlled shutdown error");
        return std::unexpected(StartupFailure{StartupFailure::Kind::returned, "Engine cleanup panicked"});
    }
    return {};
}

}  // namespace

StartupResult run_engine(EngineArgs args) {
    // Declared first so it outlives, and so bounds, every part torn down below.
    std::optional<CleanupDeadline> cleanup_deadline;
    const std::filesystem::file_time_type started = std::filesystem::file_time_type::clock::now();
    // The runtime is built now but its workers start once the settings are
    // loaded and the renderer's switches read.
    std::optional<TaskRuntime> runtime;
    try {
        runtime.emplace();
    } catch (const std::exception& error) {
        return std::unexpected(StartupFailure{StartupFailure::Kind::returned, error.what()});
    }

    // Read once: the settings, the media storage and the presets lie under it.
    const std::optional<std::string> home = read_home_folder();
    remove_stale_settings_files(home, started);
    const settings::AppSettings loaded = load_settings(home);
    outputs::set_output_frame_lock_mode(loaded.output_frame_lock_mode);
    common::log_info(loaded.output_frame_lock_mode ? "[Output Manager] Frame-lock mode: enabled"
                                                   : "[Output Manager] Frame-lock mode: disabled");
    const metal_engine::RendererSwitches renderer_switches = read_renderer_switches(loaded.engine_render_mode);
    if (auto started = runtime->start(); !started) {
        return std::unexpected(StartupFailure{StartupFailure::Kind::returned, started.error()});
    }

    // Before the renderer, so it outlives every clip the renderer still
    // holds; its end waits, bounded, for the threads of dropped clips.
    metal_engine::video::DecoderThreads decoder_threads;
    // The renderer at the main screen's normalised size; no output
    // window is opened at start.
    const settings::CompositionSettings main_profile = normalize_composition_profile(
        [&] {
            const auto saved = loaded.screen_compositions.find("main");
            return saved != loaded.screen_compositions.end() ? saved->second : loaded.composition;
        }());
    auto renderer = metal_engine::MetalEngine::create(main_profile.width, main_profile.height,
                                                      std::chrono::steady_clock::now(), renderer_switches);
    if (!renderer) {
        std::string message = "Failed to create renderer: ";
        message += renderer.error();
        return std::unexpected(StartupFailure{StartupFailure::Kind::returned, std::move(message)});
    }

    // No frame-sharing client is ever created. The first preview sender
    // goes into the state, the second to the frame loop with the renderer.
    const Capabilities capabilities;
    common::Broadcast<PreviewFrame> preview_tx(kPreviewChannelCapacity);

    auto storage = storage::StorageManager::create(storage::StorageManager::default_storage_dir(home));
    if (!storage) {
        std::string message = "Failed to initialize storage manager: ";
        message += storage.error();
        return std::unexpected(fatal(std::move(message)));
    }
    {
        std::string line = "[Storage] Initialized at: ";
        line += quoted(storage->root());
        common::log_info(line);
    }
    auto presets = presets::PresetManager::create_in_home(home);
    if (!presets) {
        std::string line = "[Presets] Failed to initialize preset manager: ";
        line += presets.error();
        common::log_error(line);
        std::string message = "Failed to initialize preset manager: ";
        message += presets.error();
        return std::unexpected(fatal(std::move(message)));
    }
    {
        std::string line = "[Presets] Initialized at: ";
        line += quoted(presets->presets_dir());
        common::log_info(line);
    }

    // The state is filled while this thread holds its only handle, so the
    // members written here once are read-only by the time it is shared.
    std::unique_ptr<EngineState> building = EngineState::create_from_settings(
        loaded, capabilities, preview_tx, std::make_shared<storage::StorageManager>(std::move(*storage)),
        std::make_shared<presets::PresetManager>(std::move(*presets)), home);
    initialize_webrtc_manager(*building->devices);
    apply_composition_settings(*building, loaded);
    register_default_airplay_receivers(*building->devices, building->persisted);
    queue_airplay_autostart_requests(*building->devices, loaded.airplay);
    create_live_source_managers(*building);
    *building->devices->output_manager.write() = outputs::OutputManager(*building->compositions.composition_fps.read());
    common::log_info("[Output Manager] Initialized (outputs will be restored after render loop starts)");
    const std::shared_ptr<EngineState> state(std::move(building));

    StartupResult result =
        serve_until_shutdown(*runtime, state, **renderer, decoder_threads, args.socket, cleanup_deadline);
    if (result) {
        common::log_info("[Engine] \u2713 Shutdown complete");
    }
    return result;
}

int report_startup_failure(const StartupFailure& failure) {
    if (failure.kind == StartupFailure::Kind::fatal) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        std::fflush(stderr);
        return kExitStatusFatalStop;
    }
    std::string line = "[Engine] Failed to start: ";
    line += failure.message;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    common::log_error(line);
    return 1;
}

}  // namespace engine
