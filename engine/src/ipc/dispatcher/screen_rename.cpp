// "screen.rename": a screen takes a new id, and everything the engine keys by
// screen id follows it. Each store is changed under its own lock, one after
// another, so the frame loop may see the switcher renamed a tick before the
// rest; nothing is queued for it and nothing is rolled back.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/compositions.hpp"
#include "engine_state/engine_status.hpp"
#include "engine_state/keyed.hpp"
#include "engine_state/media_caches.hpp"
#include "engine_state/persisted_settings.hpp"
#include "engine_state/preview_streams.hpp"
#include "engine_state/request_queues.hpp"
#include "engine_state/switcher_state.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/running_outputs.hpp"
#include "ipc/dispatcher/shared.hpp"
#include "presets/preset_manager.hpp"
#include "settings/screens.hpp"

namespace ipc::dispatcher {

namespace {

// A map entry moved to another key, replacing what the key held; false when
// there was none to move.
template <class Map>
bool move_entry(Map& map, const std::string& from, const std::string& to) {
    auto node = map.extract(from);
    if (node.empty()) {
        return false;
    }
    node.key() = to;
    map.insert_or_assign(to, std::move(node.mapped()));
    return true;
}

template <class Map>
void drop_virtual_keys(Map& map) {
    std::erase_if(map, [](const auto& entry) { return settings::is_virtual_screen_id(entry.first); });
}

void repoint_screen_source(switcher::Layer& layer, const std::string& old_id, const std::string& new_id) {
    auto* screen = layer.source.get_if<compositor::LayerSource::Screen>();
    if (screen != nullptr && common::trim_unicode_whitespace(screen->source_screen_id) == old_id) {
        screen->source_screen_id = new_id;
    }
}

void rename_in_settings(settings::AppSettings& settings, const std::string& old_id, const std::string& new_id) {
    auto& screens = settings.switcher_screens;
    std::replace(screens.begin(), screens.end(), old_id, new_id);
    std::erase_if(screens, [](const std::string& id) {
        return common::trim_unicode_whitespace(id).empty() || settings::is_virtual_screen_id(id);
    });
    if (std::find(screens.begin(), screens.end(), settings::kMainScreenId) == screens.end()) {
        screens.insert(screens.begin(), std::string(settings::kMainScreenId));
    }

    if (auto node = settings.screen_compositions.extract(old_id); !node.empty()) {
        settings::CompositionSettings profile = node.mapped();
        profile.target_fps = settings::normalize_global_composition_fps(settings.composition.target_fps);
        // A profile of the global size says nothing the global settings do not.
        const bool global_size =
            profile.width == settings.composition.width && profile.height == settings.composition.height;
        if (!settings::is_virtual_screen_id(new_id) && new_id != settings::kMainScreenId && !global_size) {
            settings.screen_compositions.insert_or_assign(new_id, profile);
        }
    }
    move_entry(settings.screen_labels, old_id, new_id);
    drop_virtual_keys(settings.screen_compositions);
    drop_virtual_keys(settings.screen_labels);

    std::erase_if(settings.outputs, [](const settings::ScreenOutputSettings& group) {
        return settings::is_virtual_screen_id(group.screen_id);
    });
    for (settings::ScreenOutputSettings& group : settings.outputs) {
        if (group.screen_id == old_id) {
            group.screen_id = new_id;
        }
        for (settings::OutputConfig& output : group.outputs) {
            for (settings::OutputRegion& region : output.mapping.regions) {
                if (!region.source_screen) {
                    continue;
                }
                if (*region.source_screen == old_id) {
                    region.source_screen = new_id;
                }
                if (settings::is_virtual_screen_id(*region.source_screen)) {
                    region.source_screen = std::string(settings::kMainScreenId);
                }
            }
        }
    }

    auto& layouts = settings.multiviewer_screens;
    if (auto node = layouts.extract(old_id); !node.empty() && settings::is_multiviewer_screen_id(new_id)) {
        layouts.insert_or_assign(new_id, std::move(node.mapped()));
    }
    if (!settings::is_multiviewer_screen_id(new_id)) {
        layouts.erase(new_id);
    }
    for (auto& [id, layout] : layouts) {
        for (switcher::Layer& layer : layout.pgm_layers) {
            repoint_screen_source(layer, old_id, new_id);
        }
    }
}

void rename_in_profiles(engine::Compositions& compositions, const std::string& old_id, const std::string& new_id) {
    auto profiles = compositions.screen_compositions.write();
    const double fps = settings::normalize_global_composition_fps(*compositions.composition_fps.read());
    settings::CompositionSettings profile{fps, 1920, 1080};
    if (auto node = profiles->extract(old_id); !node.empty()) {
        profile = node.mapped();
    } else if (auto main = profiles->find(std::string(settings::kMainScreenId)); main != profiles->end()) {
        profile = main->second;
    }
    profile.target_fps = settings::normalize_global_composition_fps(*compositions.composition_fps.read());
    profiles->insert_or_assign(new_id, profile);
}

void rename_in_viewports(engine::SwitcherState& switching, engine::RequestQueues& requests, const std::string& old_id,
                         const std::string& new_id) {
    {
        auto flags = switching.viewport_effect_state.write();
        engine::Map<std::pair<bool, bool>> renamed;
        for (auto& [key, value] : *flags) {
            const auto colon = key.find(':');
            if (colon != std::string::npos && std::string_view(key).substr(0, colon) == old_id) {
                renamed.insert_or_assign(new_id + key.substr(colon), value);
            } else {
                renamed.insert_or_assign(key, value);
            }
        }
        *flags = std::move(renamed);
    }
    auto captures = requests.pending_snapshot_captures.write();
    for (auto& capture : *captures) {
        if (std::get<0>(capture) == old_id) {
            std::get<0>(capture) = new_id;
        }
    }
}

void rename_in_previews(engine::PreviewStreams& streams, const std::string& old_id, const std::string& new_id,
                        const std::vector<std::string>& screen_ids) {
    auto previews = streams.latest_screen_previews.write();
    auto moved = previews->extract(old_id);
    auto& slot = (*previews)[new_id];
    slot = {};
    if (!moved.empty()) {
        slot = std::move(moved.mapped());
    }
    for (const std::string& id : screen_ids) {
        previews->try_emplace(id);
    }
    move_entry(*streams.h264_screen_subscribers.write(), old_id, new_id);
    move_entry(*streams.h264_screen_bus_subscribers.write(), old_id, new_id);
    move_entry(*streams.h264_screen_stream_sizes.write(), old_id, new_id);
    {
        auto resets = streams.h264_screen_stream_resets.write();
        if (!move_entry(*resets, old_id, new_id)) {
            (*resets)[new_id] = 0;
        }
    }
    move_entry(*streams.h264_screen_codecs.write(), old_id, new_id);
    auto requested = streams.keyframe_requested_screens.write();
    if (requested->erase(old_id) > 0) {
        requested->insert(new_id);
    }
}

// Saved presets follow the screen; run with no engine lock held, since it
// reads and rewrites every preset file.
void rename_in_presets(const Request& request, const std::string& old_id, const std::string& new_id) {
    if (!request.media.presets) {
        return;
    }
    const auto rewritten = request.media.presets->rename_screen_references(old_id, new_id);
    if (!rewritten) {
        std::string line = "[Preset] Screen rename migration '";
        line += old_id;
        line += "' -> '";
        line += new_id;
        line += "' failed: ";
        line += rewritten.error();
        common::log_warn(line);
        return;
    }
    if (rewritten->presets == 0) {
        return;
    }
    std::string line = "[Preset] Screen rename migration '";
    line += old_id;
    line += "' -> '";
    line += new_id;
    line += "' updated ";
    line += std::to_string(rewritten->presets);
    line += " preset(s), ";
    line += std::to_string(rewritten->references);
    line += " reference(s)";
    common::log_info(line);
    request.status.event_tx.send(IpcEvent{PresetsChangedEvent{}});
}

}  // namespace

IpcResponse handle(const ScreenRename& command, const Request& request) {
    const std::string old_id(common::trim_unicode_whitespace(command.screen_id));
    const std::string new_id(common::trim_unicode_whitespace(command.new_screen_id));
    if (settings::is_multiviewer_screen_id(old_id) != settings::is_multiviewer_screen_id(new_id)) {
        std::string message = "Screen rename '";
        message += old_id;
        message += "' -> '";
        message += new_id;
        message += "' is not allowed (multiviewer/non-multiviewer IDs cannot be mixed)";
        return error(std::move(message), command.message_id);
    }
    if (settings::is_virtual_screen_id(new_id)) {
        std::string message = "Screen ID '";
        message += new_id;
        message += "' is reserved and cannot be used";
        return error(std::move(message), command.message_id);
    }

    std::optional<switcher::ScreenInfo> renamed;
    std::vector<std::string> screen_ids;
    {
        auto switcher = request.switching.switcher.write();
        auto outcome = switcher->rename_screen(old_id, command.new_screen_id);
        if (!outcome) {
            return error(std::move(outcome.error()), command.message_id);
        }
        if (const switcher::Screen* screen = switcher->get_screen(new_id)) {
            renamed = switcher::ScreenInfo::from(*screen);
        }
        screen_ids = switcher->list_screens();
    }
    {
        auto settings = request.persisted.settings.write();
        rename_in_settings(*settings, old_id, new_id);
        if (auto saved = settings->save(request.persisted.home); !saved) {
            std::string line = "[Settings] Failed to persist screens after rename: ";
            line += saved.error();
            common::log_warn(line);
        }
    }
    rename_in_profiles(request.compositions, old_id, new_id);
    rename_in_viewports(request.switching, request.requests, old_id, new_id);
    {
        std::string failure = "[OutputManager] Failed to update output mapping after screen rename '";
        failure += old_id;
        failure += "->";
        failure += new_id;
        failure += "': ";
        point_output_regions(request, old_id, new_id, failure);
    }
    rename_in_previews(request.previews, old_id, new_id, screen_ids);
    rename_in_presets(request, old_id, new_id);

    // Reached also when both ids named no screen: the switcher step lets
    // equal ids through without looking, and only this lookup finds none.
    if (!renamed) {
        return error("Screen rename failed unexpectedly", command.message_id);
    }
    return ScreenRenamedResponse{old_id, std::move(*renamed), command.message_id};
}

}  // namespace ipc::dispatcher
