#include "engine_state/engine_state.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/devices.hpp"
#include "outputs/output_manager.hpp"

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

// What the settings document restores into the parts before the state exists.
struct EngineState::Restored {
    switcher::Switcher switcher;
    std::vector<std::string> screen_ids;
    Map<settings::CompositionSettings> screen_compositions;
    std::pair<std::uint32_t, std::uint32_t> composition_size;
    double composition_fps = 60.0;
    grid::GridRegistry grids;
    settings::AppSettings settings;
    std::optional<std::string> home;
};

std::unique_ptr<EngineState> EngineState::create(Capabilities capabilities, common::Broadcast<PreviewFrame> preview_tx,
                                                 std::shared_ptr<storage::StorageManager> storage,
                                                 std::shared_ptr<presets::PresetManager> presets,
                                                 std::optional<std::string> home) {
    auto loaded = settings::AppSettings::load(home);
    return create_from_settings(loaded ? std::move(*loaded) : settings::AppSettings{}, std::move(capabilities),
                                std::move(preview_tx), std::move(storage), std::move(presets), std::move(home));
}

std::unique_ptr<EngineState> EngineState::create_from_settings(settings::AppSettings loaded_settings,
                                                               Capabilities capabilities,
                                                               common::Broadcast<PreviewFrame> preview_tx,
                                                               std::shared_ptr<storage::StorageManager> storage,
                                                               std::shared_ptr<presets::PresetManager> presets,
                                                               std::optional<std::string> home) {
    Restored restored;
    restore_saved_screens(restored.switcher, loaded_settings.switcher_screens);
    restore_multiviewer_screens(restored.switcher, loaded_settings.multiviewer_screens);

    restored.screen_ids = restored.switcher.list_screens();
    const settings::CompositionSettings global = loaded_settings.composition;
    // Every screen runs at the global rate while keeping its own size.
    const double global_fps = settings::normalize_global_composition_fps(global.target_fps);
    for (const std::string& id : restored.screen_ids) {
        const auto saved = loaded_settings.screen_compositions.find(id);
        settings::CompositionSettings profile =
            normalize_composition_profile(saved != loaded_settings.screen_compositions.end() ? saved->second : global);
        profile.target_fps = global_fps;
        restored.screen_compositions.emplace(id, profile);
    }

    const auto main_entry = restored.screen_compositions.find(std::string(switcher::kDefaultScreenId));
    const settings::CompositionSettings main_profile = main_entry != restored.screen_compositions.end()
                                                           ? main_entry->second
                                                           : normalize_composition_profile(global);
    restored.composition_size = {main_profile.width, main_profile.height};
    restored.composition_fps = main_profile.target_fps;

    restored.grids.replace_last_session_active_slots(loaded_settings.grid_last_session_active_slots);
    outputs::set_persistent_output_audio_inputs(loaded_settings.audio_mixer.persistent_inputs);

    restored.settings = std::move(loaded_settings);
    restored.home = std::move(home);
    return std::unique_ptr<EngineState>(new EngineState(std::move(restored), std::move(capabilities),
                                                        std::move(preview_tx), std::move(storage),
                                                        std::move(presets)));
}

EngineState::EngineState(Restored restored, Capabilities capabilities, common::Broadcast<PreviewFrame> preview_tx,
                         std::shared_ptr<storage::StorageManager> storage,
                         std::shared_ptr<presets::PresetManager> presets)
    : status(std::move(capabilities)),
      switching(std::move(restored.switcher)),
      compositions(restored.composition_size, restored.composition_fps, std::move(restored.screen_compositions)),
      media(std::move(storage), std::move(presets)),
      previews(std::move(preview_tx), restored.screen_ids),
      playback(std::move(restored.grids)),
      persisted(std::move(restored.settings), std::move(restored.home)),
      devices(std::make_unique<Devices>()) {}

EngineState::~EngineState() = default;

}  // namespace engine
