// Screens and their buses: creating, deleting and listing screens, reading a
// bus, its note and its viewport switches. Each store keyed by screen id is
// changed under its own lock, one after another; nothing is queued for the
// frame loop and nothing is rolled back when a later store fails.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/compositions.hpp"
#include "engine_state/engine_status.hpp"
#include "engine_state/persisted_settings.hpp"
#include "engine_state/preview_streams.hpp"
#include "engine_state/request_queues.hpp"
#include "engine_state/shader_input_media.hpp"
#include "engine_state/switcher_state.hpp"
#include "ipc/dispatcher/events.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/running_outputs.hpp"
#include "ipc/dispatcher/shared.hpp"
#include "settings/screens.hpp"
#include "switcher/layer.hpp"

namespace ipc::dispatcher {

namespace {

std::string upper_bus(switcher::BusType bus) { return bus == switcher::BusType::pvw ? "PVW" : "PGM"; }

void save_settings(const Request& request, const settings::AppSettings& settings, std::string_view failure_prefix) {
    if (auto saved = settings.save(request.persisted.home); !saved) {
        std::string line(failure_prefix);
        line += saved.error();
        common::log_warn(line);
    }
}

std::vector<std::string> persisted_screen_ids(const std::vector<std::string>& screen_ids) {
    std::vector<std::string> kept;
    for (const std::string& id : screen_ids) {
        if (!settings::is_virtual_screen_id(id)) {
            kept.push_back(id);
        }
    }
    return kept;
}

// The profile a new screen starts from: the default screen's, else full HD
// at the global rate.
settings::CompositionSettings seed_profiles(engine::Compositions& compositions, const std::string& new_id) {
    auto profiles = compositions.screen_compositions.write();
    settings::CompositionSettings profile;
    if (const auto main = profiles->find(std::string(settings::kMainScreenId)); main != profiles->end()) {
        profile = main->second;
    } else {
        profile = {settings::normalize_global_composition_fps(*compositions.composition_fps.read()), 1920, 1080};
    }
    profiles->try_emplace(new_id, profile);
    profiles->try_emplace(std::string(settings::kMainScreenId), profile);
    return profile;
}

void add_empty_previews(engine::PreviewStreams& streams, const std::vector<std::string>& screen_ids) {
    auto previews = streams.latest_screen_previews.write();
    for (const std::string& id : screen_ids) {
        previews->try_emplace(id);
    }
}

void forget_deleted_in_settings(settings::AppSettings& settings, const std::string& id) {
    std::erase(settings.switcher_screens, id);
    if (std::find(settings.switcher_screens.begin(), settings.switcher_screens.end(), settings::kMainScreenId) ==
        settings.switcher_screens.end()) {
        settings.switcher_screens.insert(settings.switcher_screens.begin(), std::string(settings::kMainScreenId));
    }
    settings.screen_compositions.erase(id);
    settings.screen_labels.erase(id);
    settings.multiviewer_screens.erase(id);
    std::erase_if(settings.outputs, [&](const settings::ScreenOutputSettings& group) { return group.screen_id == id; });
    for (settings::ScreenOutputSettings& group : settings.outputs) {
        for (settings::OutputConfig& output : group.outputs) {
            for (settings::OutputRegion& region : output.mapping.regions) {
                if (region.source_screen == id) {
                    region.source_screen = std::string(settings::kMainScreenId);
                }
            }
        }
    }
}

void forget_deleted_in_previews(engine::PreviewStreams& streams, const std::string& id,
                                const std::vector<std::string>& remaining) {
    auto previews = streams.latest_screen_previews.write();
    previews->erase(id);
    for (const std::string& other : remaining) {
        previews->try_emplace(other);
    }
    streams.h264_screen_subscribers.write()->erase(id);
    streams.h264_screen_bus_subscribers.write()->erase(id);
    streams.h264_screen_stream_sizes.write()->erase(id);
    streams.h264_screen_stream_resets.write()->erase(id);
    streams.h264_screen_codecs.write()->erase(id);
    streams.keyframe_requested_screens.write()->erase(id);
}

// The three checks every bus command makes, in order: the exact bus name,
// the multiviewer rule, then the screen itself (looked up as given).
std::optional<IpcResponse> refuse_bus(const switcher::Switcher& switcher, std::string_view screen_id,
                                      std::string_view bus, std::optional<std::uint32_t> message_id) {
    if (auto refused = refuse_layer_bus(screen_id, bus, message_id)) {
        return refused;
    }
    if (switcher.get_screen(screen_id) == nullptr) {
        std::string message = "Screen '";
        message.append(screen_id);
        message.append("' not found");
        return error(std::move(message), message_id);
    }
    return std::nullopt;
}

}  // namespace

IpcResponse handle(const ScreenCreate& command, const Request& request) {
    std::string id;
    std::optional<switcher::ScreenInfo> created;
    std::vector<std::string> screen_ids;
    {
        auto switcher = request.switching.switcher.write();
        auto outcome = command.screen_id ? switcher->create_screen(*command.screen_id) : switcher->create_screen();
        if (!outcome) {
            return error(std::move(outcome.error()), command.message_id);
        }
        id = std::move(*outcome);
        if (const switcher::Screen* screen = switcher->get_screen(id)) {
            created = switcher::ScreenInfo::from(*screen);
        }
        screen_ids = switcher->list_screens();
    }
    {
        auto settings = request.persisted.settings.write();
        // Internal preview and program screens live only as long as the engine runs.
        settings->switcher_screens = persisted_screen_ids(screen_ids);
        save_settings(request, *settings, "[Settings] Failed to persist screens after creation: ");
    }
    const settings::CompositionSettings profile = seed_profiles(request.compositions, id);
    *request.compositions.composition_size.write() = {profile.width, profile.height};
    add_empty_previews(request.previews, screen_ids);
    if (!created) {
        return error("Screen creation failed unexpectedly", command.message_id);
    }
    return ScreenCreatedResponse{std::move(*created), command.message_id};
}

IpcResponse handle(const ScreenDelete& command, const Request& request) {
    std::string id;
    std::vector<std::string> remaining;
    {
        auto switcher = request.switching.switcher.write();
        auto outcome = switcher->delete_screen(common::trim_unicode_whitespace(command.screen_id));
        if (!outcome) {
            return error(std::move(outcome.error()), command.message_id);
        }
        id = std::move(*outcome);
        remaining = switcher->list_screens();
        // Shader input media only the deleted screen's layers used goes.
        engine::reconcile_shader_input_media_lifecycle_with_switcher(request.media, *switcher);
    }
    const bool is_virtual = settings::is_virtual_screen_id(id);
    if (!is_virtual) {
        auto settings = request.persisted.settings.write();
        forget_deleted_in_settings(*settings, id);
        save_settings(request, *settings, "[Settings] Failed to persist screens after deletion: ");
    }
    request.compositions.screen_compositions.write()->erase(id);
    {
        auto flags = request.switching.viewport_effect_state.write();
        const std::string prefix = settings::viewport_bus_key(id, "");
        std::erase_if(*flags, [&](const auto& entry) { return entry.first.starts_with(prefix); });
    }
    std::erase_if(*request.requests.pending_snapshot_captures.write(),
                  [&](const auto& capture) { return std::get<0>(capture) == id; });
    if (!is_virtual) {
        std::string failure = "[OutputManager] Failed to update output mapping after deleting screen '";
        failure += id;
        failure += "': ";
        point_output_regions(request, id, "main", failure);
    }
    forget_deleted_in_previews(request.previews, id, remaining);
    return ScreenDeletedResponse{std::move(id), command.message_id};
}

IpcResponse handle(const ScreensList& command, const Request& request) {
    ScreensListResponse list;
    list.message_id = command.message_id;
    const auto switcher = request.switching.switcher.read();
    for (const std::string& id : switcher->list_screens()) {
        const std::string_view trimmed = common::trim_unicode_whitespace(id);
        // Program screens of the editors are the engine's own; their previews are listed.
        if (trimmed.starts_with("__grid_program_") || trimmed.starts_with("__timeline_program_")) {
            continue;
        }
        if (const switcher::Screen* screen = switcher->get_screen(id)) {
            list.screens.push_back(switcher::ScreenInfo::from(*screen));
        }
    }
    return list;
}

IpcResponse handle(const BusGet& command, const Request& request) {
    const auto switcher = request.switching.switcher.read();
    if (auto refused = refuse_bus(*switcher, command.screen_id, command.bus, command.message_id)) {
        return std::move(*refused);
    }
    const switcher::LayerStack& stack = switcher->get_screen(command.screen_id)->get_bus(*parse_bus(command.bus));
    const auto [ftb, freeze] =
        request.switching.viewport_effects(settings::viewport_bus_key(command.screen_id, command.bus));
    return BusDataResponse{command.screen_id, command.bus, stack.layers, stack.note, ftb, freeze, command.message_id};
}

IpcResponse handle(const BusNoteSet& command, const Request& request) {
    if (auto refused = refuse_layer_bus(command.screen_id, command.bus, command.message_id)) {
        return std::move(*refused);
    }
    const switcher::BusType bus = *parse_bus(command.bus);
    std::optional<std::string> note = switcher::normalize_bus_note(command.note);
    auto switcher = request.switching.switcher.write();
    if (auto refused = refuse_bus(*switcher, command.screen_id, command.bus, command.message_id)) {
        return std::move(*refused);
    }
    switcher->get_screen(command.screen_id)->get_bus(bus).note = std::move(note);
    const std::array<std::string, 1> touched{command.screen_id};
    persist_multiviewer_screens_from_switcher(request.persisted, *switcher, touched, "bus.note_set");
    send_bus_layers_changed(request.status, command.screen_id, command.bus);
    std::string message = "Updated ";
    message += upper_bus(bus);
    message += " note on screen '";
    message += command.screen_id;
    message += "'";
    return ok(std::move(message), command.message_id);
}

IpcResponse handle(const ViewportSet& command, const Request& request) {
    {
        const auto switcher = request.switching.switcher.read();
        if (auto refused = refuse_bus(*switcher, command.screen_id, command.bus, command.message_id)) {
            return std::move(*refused);
        }
    }
    const switcher::BusType bus = *parse_bus(command.bus);
    bool ftb = false;
    bool freeze = false;
    {
        auto flags = request.switching.viewport_effect_state.write();
        const std::string key = settings::viewport_bus_key(command.screen_id, command.bus);
        const auto found = flags->find(key);
        const std::pair<bool, bool> current = found != flags->end() ? found->second : std::pair{false, false};
        ftb = command.ftb.value_or(current.first);
        freeze = command.freeze.value_or(current.second);
        // An absent entry already reads as both off.
        if (!ftb && !freeze) {
            flags->erase(key);
        } else {
            flags->insert_or_assign(key, std::pair{ftb, freeze});
        }
    }
    send_viewport_state_changed(request.status, command.screen_id, bus_name(bus), ftb, freeze);
    std::string message = "Updated viewport state for ";
    message += command.screen_id;
    message += ' ';
    message += upper_bus(bus);
    message += ftb ? " (ftb=true" : " (ftb=false";
    message += freeze ? ", freeze=true)" : ", freeze=false)";
    return ok(std::move(message), command.message_id);
}

}  // namespace ipc::dispatcher
