// Reading and replacing the whole settings document. A received document is
// cleaned, written, and only once the file is written put in place, with the
// parts the running engine holds elsewhere (compositions, frame lock, output
// rate, screens) applied at once; a failed write changes nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/concat.hpp"
#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/compositions.hpp"
#include "engine_state/persisted_settings.hpp"
#include "engine_state/preview_streams.hpp"
#include "engine_state/switcher_state.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/shared.hpp"
#include "outputs/output_manager.hpp"
#include "settings/multiviewer_layouts.hpp"
#include "settings/screens.hpp"

namespace ipc::dispatcher {

namespace {

constexpr std::string_view kMain = settings::kMainScreenId;
constexpr std::string_view kMainLabel = "LED";

bool is_blank(std::string_view text) { return common::trim_unicode_whitespace(text).empty(); }

bool lists(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void clamp_size(settings::CompositionSettings& profile) {
    std::tie(profile.width, profile.height) = settings::normalize_composition_dimensions(profile.width, profile.height);
}

void clean_switcher_screens(std::vector<std::string>& screens, const engine::SwitcherState& switching) {
    if (screens.empty()) {
        screens = switching.switcher.read()->list_screens();
    }
    if (!lists(screens, kMain)) {
        screens.insert(screens.begin(), std::string(kMain));
    }
    std::erase_if(screens, [](const std::string& id) { return is_blank(id) || settings::is_virtual_screen_id(id); });
    std::set<std::string> seen;
    std::erase_if(screens, [&](const std::string& id) { return !seen.insert(id).second; });
    // A swap, not a move: the former first screen takes the place "main" had.
    if (const auto main = std::find(screens.begin(), screens.end(), kMain); main != screens.begin()) {
        std::iter_swap(screens.begin(), main);
    }
}

void clean_screen_compositions(settings::AppSettings& document) {
    const double fps = document.composition.target_fps;
    std::erase_if(document.screen_compositions,
                  [](const auto& entry) { return settings::is_virtual_screen_id(entry.first); });
    for (auto& [id, profile] : document.screen_compositions) {
        clamp_size(profile);
        profile.target_fps = fps;
    }
    std::erase_if(document.screen_compositions, [&](const auto& entry) {
        const auto& [id, profile] = entry;
        const bool same_size =
            profile.width == document.composition.width && profile.height == document.composition.height;
        return id == kMain || !lists(document.switcher_screens, id) || same_size;
    });
}

void clean_screen_labels(settings::AppSettings& document) {
    std::erase_if(document.screen_labels, [&](const auto& entry) {
        const auto& [id, label] = entry;
        return is_blank(id) || is_blank(label) || settings::is_virtual_screen_id(id) ||
               !lists(document.switcher_screens, id);
    });
    document.screen_labels.try_emplace(std::string(kMain), std::string(kMainLabel));
}

void clean_outputs(settings::AppSettings& document) {
    std::erase_if(document.outputs, [](const settings::ScreenOutputSettings& group) {
        return settings::is_virtual_screen_id(group.screen_id);
    });
    for (settings::ScreenOutputSettings& group : document.outputs) {
        for (settings::OutputConfig& output : group.outputs) {
            for (settings::OutputRegion& region : output.mapping.regions) {
                if (region.source_screen && settings::is_virtual_screen_id(*region.source_screen)) {
                    region.source_screen = std::string(kMain);
                }
            }
        }
    }
}

// The live multiviewer screens join the list, and their program buses as
// the switcher holds them replace whatever the client sent for them.
void take_live_multiviewers(settings::AppSettings& document, const engine::SwitcherState& switching) {
    const auto switcher = switching.switcher.read();
    std::set<std::string> live;
    for (const std::string& id : switcher->list_screens()) {
        if (!settings::is_multiviewer_screen_id(id)) {
            continue;
        }
        if (!lists(document.switcher_screens, id)) {
            document.switcher_screens.push_back(id);
        }
        if (switcher->get_screen(id) != nullptr) {
            live.insert(id);
        }
    }
    settings::store_multiviewer_layouts(document.multiviewer_screens, *switcher, live);
}

// What the client sent, made fit to be the engine's document. Reads the
// switcher and the held document; changes nothing outside `document`.
void clean_received_document(settings::AppSettings& document, const Request& request) {
    document.composition.target_fps = settings::normalize_global_composition_fps(document.composition.target_fps);
    clamp_size(document.composition);
    clean_switcher_screens(document.switcher_screens, request.switching);
    clean_screen_compositions(document);
    clean_screen_labels(document);
    clean_outputs(document);
    settings::normalize_latency_profile(document.audio_pipeline);
    {
        const auto held = request.persisted.settings.read();
        if (document.grid_last_session_active_slots.empty()) {
            document.grid_last_session_active_slots = held->grid_last_session_active_slots;
        }
        if (document.multiviewer_screens.empty()) {
            document.multiviewer_screens = held->multiviewer_screens;
        }
    }
    take_live_multiviewers(document, request.switching);
    std::erase_if(document.multiviewer_screens, [&](const auto& entry) {
        return !settings::is_multiviewer_screen_id(entry.first) || !lists(document.switcher_screens, entry.first);
    });
    if (document.outputs.empty()) {
        // A client that sent no outputs (an older page, a partial form) must
        // not erase the operator's output configuration.
        const auto held = request.persisted.settings.read();
        if (!held->outputs.empty()) {
            common::log_warn(common::concat("[Settings] Incoming settings payload had no outputs; preserving ",
                                            held->outputs.size(),
                                            " existing output group(s) to avoid accidental reset"));
            document.outputs = held->outputs;
        }
    }
}

// Returns the main screen's profile.
settings::CompositionSettings apply_compositions(const settings::AppSettings& document, const Request& request) {
    const double fps = document.composition.target_fps;
    engine::Map<settings::CompositionSettings> table;
    for (const std::string& id : document.switcher_screens) {
        const auto own = document.screen_compositions.find(id);
        settings::CompositionSettings profile =
            own != document.screen_compositions.end() ? own->second : document.composition;
        clamp_size(profile);
        profile.target_fps = fps;
        table.insert_or_assign(id, profile);
    }
    const auto main = table.find(std::string(kMain));
    const settings::CompositionSettings main_profile = main != table.end() ? main->second : document.composition;
    *request.compositions.screen_compositions.write() = std::move(table);
    *request.compositions.composition_fps.write() = fps;
    *request.compositions.composition_size.write() = {main_profile.width, main_profile.height};
    if (auto manager = request.output_manager.write(); manager->has_value()) {
        (*manager)->set_target_fps(fps);
    }
    return main_profile;
}

void create_listed_screens(const std::vector<std::string>& screen_ids, const Request& request) {
    auto switcher = request.switching.switcher.write();
    for (const std::string& id : screen_ids) {
        if (switcher->get_screen(id) != nullptr) {
            continue;
        }
        if (auto created = switcher->create_screen(id); !created) {
            common::log_warn(common::concat("[Settings] Failed to create screen '", id, "' from settings: ",
                                            created.error()));
        }
    }
}

}  // namespace

IpcResponse handle(const SettingsGet&, const Request& request) {
    return SettingsDataResponse{*request.persisted.settings.read(), request.message_id};
}

IpcResponse handle(const SettingsSave& command, const Request& request) {
    settings::AppSettings document = command.settings;
    clean_received_document(document, request);

    // Changes handed to the settings writer before this save must not land
    // on disk after it and overwrite the new document with an older one.
    request.persisted.settings_writer.flush(std::chrono::seconds(5));
    if (auto saved = document.save(request.persisted.home); !saved) {
        return error(common::concat("Failed to save settings: ", saved.error()), request.message_id);
    }

    *request.persisted.settings.write() = document;
    outputs::set_output_frame_lock_mode(document.output_frame_lock_mode);
    const settings::CompositionSettings main = apply_compositions(document, request);
    create_listed_screens(document.switcher_screens, request);
    {
        auto previews = request.previews.latest_screen_previews.write();
        for (const std::string& id : document.switcher_screens) {
            previews->try_emplace(id);
        }
    }
    common::log_info(common::concat("[Settings] Updated main composition: ", main.width, "x", main.height, " @ ",
                                    document.composition.target_fps, "fps"));
    return ok("Settings saved successfully", request.message_id);
}

}  // namespace ipc::dispatcher
