#include "engine_state/engine_state.hpp"

#include <limits>
#include <string_view>
#include <tuple>

#include "common/logging.hpp"
#include "common/text.hpp"

namespace engine {

namespace {

std::string restore_warning(std::string_view what, std::string_view id, std::string_view error) {
    std::string line = "[Settings] Failed to restore ";
    line.append(what);
    line.append(" '");
    line.append(id);
    line.append("': ");
    line.append(error);
    return line;
}

void restore_saved_screens(switcher::Switcher& switcher, const std::vector<std::string>& saved_ids) {
    for (const std::string& id : saved_ids) {
        // The switcher already holds "main"; restoring it would only log a
        // duplicate warning on every start.
        if (id == switcher::kDefaultScreenId) {
            continue;
        }
        if (auto created = switcher.create_screen(id); !created) {
            common::log_warn(restore_warning("screen", id, created.error()));
        }
    }
}

void restore_multiviewer_screens(switcher::Switcher& switcher, const settings::MultiviewerScreens& saved) {
    for (const auto& [id, entry] : saved) {
        if (!settings::is_multiviewer_screen_id(id)) {
            continue;
        }
        // The switcher trims the ids it creates, so a blank-padded key names
        // the screen of its trimmed id; looking the untrimmed key up would
        // find no screen and silently drop the saved layers.
        std::string screen_id = id;
        if (switcher.get_screen(screen_id) == nullptr) {
            screen_id = std::string(common::trim_unicode_whitespace(id));
        }
        if (switcher.get_screen(screen_id) == nullptr) {
            auto created = switcher.create_screen(id);
            if (!created) {
                common::log_warn(restore_warning("multiviewer screen", id, created.error()));
                continue;
            }
            screen_id = *created;
        }
        switcher::Screen* screen = switcher.get_screen(screen_id);
        if (screen == nullptr) {
            continue;
        }
        screen->pgm.layers = entry.pgm_layers;
        screen->pgm.note = switcher::normalize_bus_note(entry.pgm_note);
    }
}

}  // namespace

void UpdateNotifier::notify_all(std::atomic<std::uint64_t>& sequence) {
    {
        // Raising the number under the mutex closes the gap between a
        // waiter's check and its sleep, so no wake-up is lost.
        std::lock_guard lock(mutex_);
        sequence.fetch_add(1, std::memory_order_acq_rel);
    }
    changed_.notify_all();
}

std::uint64_t UpdateNotifier::wait_for_change(const std::atomic<std::uint64_t>& sequence, std::uint64_t seen,
                                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return sequence.load(std::memory_order_acquire) != seen; });
    return sequence.load(std::memory_order_acquire);
}

struct EngineState::Parts {
    switcher::Switcher switcher;
    Map<settings::CompositionSettings> screen_compositions;
    std::pair<std::uint32_t, std::uint32_t> composition_size;
    double composition_fps = 60.0;
    Map<std::pair<std::optional<webrtc::EncodedFrame>, std::optional<webrtc::EncodedFrame>>> latest_screen_previews;
    Map<std::string> h264_screen_codecs;
    Map<std::uint64_t> h264_screen_stream_resets;
    grid::GridRegistry grids;
    settings::AppSettings settings;
};

std::unique_ptr<EngineState> EngineState::create(Capabilities capabilities, common::Broadcast<PreviewFrame> preview_tx,
                                                 std::shared_ptr<storage::StorageManager> storage,
                                                 std::shared_ptr<presets::PresetManager> presets) {
    auto loaded = settings::AppSettings::load();
    return create_from_settings(loaded ? std::move(*loaded) : settings::AppSettings{}, std::move(capabilities),
                                std::move(preview_tx), std::move(storage), std::move(presets));
}

std::unique_ptr<EngineState> EngineState::create_from_settings(settings::AppSettings loaded_settings,
                                                               Capabilities capabilities,
                                                               common::Broadcast<PreviewFrame> preview_tx,
                                                               std::shared_ptr<storage::StorageManager> storage,
                                                               std::shared_ptr<presets::PresetManager> presets) {
    Parts parts;
    restore_saved_screens(parts.switcher, loaded_settings.switcher_screens);
    restore_multiviewer_screens(parts.switcher, loaded_settings.multiviewer_screens);

    const std::vector<std::string> screen_ids = parts.switcher.list_screens();
    const settings::CompositionSettings global = loaded_settings.composition;
    // Every screen runs at the global rate while keeping its own size.
    const double global_fps = settings::normalize_global_composition_fps(global.target_fps);
    for (const std::string& id : screen_ids) {
        parts.latest_screen_previews.emplace(id, std::pair{std::nullopt, std::nullopt});
        parts.h264_screen_codecs.emplace(
            id, default_webcodecs_codec_for_encoder_codec(preview_stream_codec_for_screen(id)));
        parts.h264_screen_stream_resets.emplace(id, 0);

        const auto saved = loaded_settings.screen_compositions.find(id);
        settings::CompositionSettings profile =
            normalize_composition_profile(saved != loaded_settings.screen_compositions.end() ? saved->second : global);
        profile.target_fps = global_fps;
        parts.screen_compositions.emplace(id, profile);
    }

    const auto main_entry = parts.screen_compositions.find(std::string(switcher::kDefaultScreenId));
    const settings::CompositionSettings main_profile = main_entry != parts.screen_compositions.end()
                                                           ? main_entry->second
                                                           : normalize_composition_profile(global);
    parts.composition_size = {main_profile.width, main_profile.height};
    parts.composition_fps = main_profile.target_fps;

    parts.grids.replace_last_session_active_slots(loaded_settings.grid_last_session_active_slots);
    outputs::set_persistent_output_audio_inputs(loaded_settings.audio_mixer.persistent_inputs);

    parts.settings = std::move(loaded_settings);
    return std::unique_ptr<EngineState>(new EngineState(std::move(parts), std::move(capabilities),
                                                        std::move(preview_tx), std::move(storage),
                                                        std::move(presets)));
}

EngineState::EngineState(Parts parts, Capabilities capabilities_in, common::Broadcast<PreviewFrame> preview_tx_in,
                         std::shared_ptr<storage::StorageManager> storage_in,
                         std::shared_ptr<presets::PresetManager> presets_in)
    : compositor(compositor::CompositorState{}),
      switcher(std::move(parts.switcher)),
      telemetry(TelemetryCollector{}),
      capabilities(std::move(capabilities_in)),
      preview_tx(std::move(preview_tx_in)),
      composition_size(parts.composition_size),
      composition_fps(parts.composition_fps),
      screen_compositions(std::move(parts.screen_compositions)),
      event_tx(kEventChannelCapacity),
      storage(std::move(storage_in)),
      presets(std::move(presets_in)),
      grids(std::move(parts.grids)),
      latest_screen_previews(std::move(parts.latest_screen_previews)),
      h264_screen_codecs(std::move(parts.h264_screen_codecs)),
      h264_screen_stream_resets(std::move(parts.h264_screen_stream_resets)),
      settings(std::move(parts.settings)) {}

void EngineState::request_shutdown() {
    *shutdown.write() = true;
}

bool EngineState::shutdown_requested() const {
    return *shutdown.read();
}

settings::CompositionSettings EngineState::get_screen_composition_profile(const std::string& screen_id) const {
    settings::CompositionSettings profile;
    profile.target_fps = *composition_fps.read();
    {
        const auto profiles = screen_compositions.read();
        const auto found = profiles->find(screen_id);
        if (found != profiles->end()) {
            profile.width = found->second.width;
            profile.height = found->second.height;
        } else {
            std::tie(profile.width, profile.height) = *composition_size.read();
        }
    }
    return normalize_composition_profile(profile);
}

void EngineState::set_screen_composition_profile(const std::string& screen_id, settings::CompositionSettings profile) {
    (*screen_compositions.write())[screen_id] = normalize_composition_profile(profile);
}

std::pair<bool, bool> EngineState::viewport_effects(const std::string& viewport_bus_key) const {
    const auto states = viewport_effect_state.read();
    const auto found = states->find(viewport_bus_key);
    return found != states->end() ? found->second : std::pair{false, false};
}

void EngineState::mark_h264_screen_stream_reset(const std::string& screen_id) {
    auto resets = h264_screen_stream_resets.write();
    std::uint64_t& generation = (*resets)[screen_id];
    // Wrapping to 0 would look to a client like no reset ever happened.
    if (generation != std::numeric_limits<std::uint64_t>::max()) {
        ++generation;
    }
}

void EngineState::notify_h264_update() {
    h264_update_notify.notify_all(h264_update_seq);
}

bool EngineState::is_grid_runtime_active(const std::string& grid_id) const {
    return active_grid_runtimes.read()->contains(grid_id);
}

std::uint64_t EngineState::take_timeline_render_job_id() {
    return next_timeline_render_job.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace engine
