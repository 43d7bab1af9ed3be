#include "frame_loop/output_windows.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <variant>

#include "common/logging.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/engine_state.hpp"
#include "metal_engine/metal_engine.hpp"
#include "platform/window/window_system.hpp"

namespace engine {

namespace {

std::optional<std::uint32_t> parse_unsigned(const std::string& text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool is_display(const settings::OutputConfig& output) {
    return output.output_type == settings::OutputType::Display;
}

struct ResolvedId {
    std::string output_id;
    std::string device_id;
    std::optional<std::uint32_t> display_system_id;
};

// Restores one saved output, finding its display again when the screens
// were renumbered; false when it is skipped.
bool restore_one(outputs::OutputManager& manager, metal_engine::MetalEngine& renderer,
                 const settings::OutputConfig& saved, const std::vector<outputs::AttachedDisplay>& displays,
                 std::vector<ResolvedId>& resolved_ids) {
    settings::OutputConfig copy = saved;
    if (is_display(saved)) {
        auto target = outputs::resolve_display_target(saved.device_id, saved.display_system_id, displays);
        if (target) {
            copy.device_id = std::to_string(target->screen_index);
            copy.display_system_id = target->display_id;
            if (copy.device_id != saved.device_id || copy.display_system_id != saved.display_system_id) {
                resolved_ids.push_back({saved.id, copy.device_id, copy.display_system_id});
            }
            if (auto window = renderer.create_display_output_window(target->screen_index); !window) {
                std::string line = "[Output Manager] \u2717 Failed to create window for output ";
                line += saved.id;
                line += ": ";
                line += window.error();
                common::log_warn(line);
                return false;
            }
            std::string line = "[Output Manager] \u2713 Created display window for output ";
            line += saved.id;
            line += " on screen ";
            line += std::to_string(target->screen_index);
            line += " (display_id=";
            line += std::to_string(target->display_id);
            line += ')';
            common::log_info(line);
        } else if (const auto fallback = parse_unsigned(saved.device_id)) {
            std::string line = "[Output Manager] Display output '";
            line += saved.id;
            line += "' target unavailable (";
            line += target.error();
            line += "). Restoring with fallback index ";
            line += std::to_string(*fallback);
            line += '.';
            common::log_warn(line);
            copy.device_id = std::to_string(*fallback);
        } else {
            std::string line = "[Output Manager] Skipping display output '";
            line += saved.id;
            line += "' because target monitor is unavailable: ";
            line += target.error();
            common::log_warn(line);
            return false;
        }
    }
    if (auto created = manager.create_output(copy); created) {
        std::string line = "[Output Manager] \u2713 Restored output: ";
        line += saved.id;
        line += " (";
        line += copy.device_id;
        line += ')';
        common::log_info(line);
    } else {
        std::string line = "[Output Manager] \u2717 Failed to restore output ";
        line += saved.id;
        line += ": ";
        line += created.error();
        common::log_warn(line);
    }
    return true;
}

void persist_resolved_ids(EngineState& state, const std::vector<ResolvedId>& resolved_ids) {
    if (resolved_ids.empty()) {
        return;
    }
    auto settings = state.persisted.settings.write();
    bool changed = false;
    for (const ResolvedId& entry : resolved_ids) {
        bool found = false;
        for (auto& screen : settings->outputs) {
            for (settings::OutputConfig& output : screen.outputs) {
                if (output.id != entry.output_id) {
                    continue;
                }
                if (output.device_id != entry.device_id || output.display_system_id != entry.display_system_id) {
                    output.device_id = entry.device_id;
                    output.display_system_id = entry.display_system_id;
                    changed = true;
                }
                found = true;
                break;
            }
            if (found) {
                break;
            }
        }
    }
    if (!changed) {
        return;
    }
    if (auto saved = settings->save(state.persisted.home); saved) {
        common::log_info("[Output Manager] Persisted resolved macOS display IDs for restored outputs");
    } else {
        std::string line = "[Output Manager] Failed to persist resolved display IDs to settings: ";
        line += saved.error();
        common::log_warn(line);
    }
}

void apply(metal_engine::MetalEngine& renderer, EngineState& state, const outputs::CreateWindowRequest& request) {
    if (!request.fullscreen) {
        if (auto created = renderer.create_window(request.output_id, request.width, request.height); created) {
            common::log_info("[Engine] \u2713 Created window '" + request.output_id + "'");
        } else {
            common::log_warn("[Engine] Failed to create window '" + request.output_id + "': " + created.error());
        }
        return;
    }
    if (!request.display_index) {
        return;
    }
    const std::size_t screen = *request.display_index;
    const std::string on_screen = "' on screen " + std::to_string(screen);
    if (renderer.has_window_for_screen(screen)) {
        (void)renderer.enable_window_for_screen(screen);
        common::log_info("[Engine] \u2713 Enabled existing display window '" + request.output_id + on_screen);
    } else if (auto created = renderer.create_display_output_window(screen); created) {
        common::log_info("[Engine] \u2713 Created display window '" + request.output_id + on_screen);
    } else {
        common::log_warn("[Engine] Failed to create display window '" + request.output_id + on_screen + ": " +
                         created.error());
    }
    (void)state;
}

void apply(metal_engine::MetalEngine& renderer, EngineState& state, const outputs::DisableWindowRequest& request) {
    common::log_info("[Engine] Processing window disable for output '" + request.output_id + "'");
    std::optional<std::size_t> screen = request.screen_index;
    if (!screen) {
        const auto displays = attached_displays(renderer.window_system());
        const auto settings = state.persisted.settings.read();
        for (const auto& screen_outputs : settings->outputs) {
            for (const settings::OutputConfig& output : screen_outputs.outputs) {
                if (is_display(output) && output.id == request.output_id) {
                    screen = display_output_screen_index(output, displays);
                }
                if (screen) break;
            }
            if (screen) break;
        }
    }
    if (!screen) {
        common::log_info("[Engine] No window to disable for output '" + request.output_id + "'");
        return;
    }
    (void)renderer.disable_window_for_screen(*screen);
    common::log_info("[Engine] \u2713 Disabled window for output '" + request.output_id + "' on screen " +
                     std::to_string(*screen));
}

void apply(metal_engine::MetalEngine& renderer, EngineState&, const outputs::EnsureDummyWindowRequest&) {
    common::log_info("[Engine] Ensuring transparent dummy window exists for AVPlayer");
    if (auto ensured = renderer.ensure_dummy_window(); !ensured) {
        common::log_warn("[Engine] Failed to ensure dummy window: " + ensured.error());
    }
}

}  // namespace

std::vector<outputs::AttachedDisplay> attached_displays(platform::window_system::WindowSystem& windows) {
    std::vector<outputs::AttachedDisplay> displays;
    if (!windows.available()) {
        return displays;
    }
    for (const platform::window_system::MonitorInfo& monitor : windows.monitors()) {
        displays.push_back({monitor.index, monitor.display_id});
    }
    return displays;
}

std::optional<std::size_t> display_output_screen_index(const settings::OutputConfig& output,
                                                       const std::vector<outputs::AttachedDisplay>& displays) {
    if (auto target = outputs::resolve_display_target(output.device_id, output.display_system_id, displays)) {
        return target->screen_index;
    }
    if (const auto number = parse_unsigned(output.device_id)) {
        return *number;
    }
    return std::nullopt;
}

std::string quoted_id_list(const std::vector<std::string>& ids) {
    std::string text = "[";
    for (std::size_t index = 0; index < ids.size(); ++index) {
        if (index > 0) text += ", ";
        text += '"';
        text += ids[index];
        text += '"';
    }
    text += ']';
    return text;
}

std::vector<std::string> display_outputs_on_screens(const settings::AppSettings& settings,
                                                    const std::vector<std::size_t>& closed_screens,
                                                    const std::vector<outputs::AttachedDisplay>& displays) {
    std::vector<std::string> ids;
    for (const auto& screen_outputs : settings.outputs) {
        for (const settings::OutputConfig& output : screen_outputs.outputs) {
            if (!is_display(output) || !output.enabled) continue;
            const auto screen = display_output_screen_index(output, displays);
            if (screen && std::find(closed_screens.begin(), closed_screens.end(), *screen) != closed_screens.end()) {
                ids.push_back(output.id);
            }
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void sync_closed_output_windows(EngineState& state, metal_engine::MetalEngine& renderer) {
    (void)renderer.process_events();
    const std::vector<std::size_t> closed = renderer.consume_closed_output_screens();
    if (closed.empty()) {
        return;
    }
    const auto displays = attached_displays(renderer.window_system());
    const std::vector<std::string> ids = display_outputs_on_screens(*state.persisted.settings.read(), closed, displays);
    if (ids.empty()) {
        return;
    }
    {
        auto manager = state.devices->output_manager.write();
        if (manager->has_value()) {
            for (const std::string& id : ids) {
                if (auto disabled = (*manager)->set_output_enabled(id, false); !disabled) {
                    common::log_warn("[Engine] Display output '" + id +
                                     "' not active in OutputManager during close-sync: " + disabled.error());
                }
            }
        }
    }
    {
        auto settings = state.persisted.settings.write();
        bool changed = false;
        for (auto& screen_outputs : settings->outputs) {
            for (settings::OutputConfig& output : screen_outputs.outputs) {
                if (is_display(output) && output.enabled && std::binary_search(ids.begin(), ids.end(), output.id)) {
                    output.enabled = false;
                    changed = true;
                }
            }
        }
        if (changed) {
            // Written off the render loop's thread.
            state.persisted.settings_writer.submit(*settings, "[Engine] Failed to persist display disable after window close: ");
        }
    }
    if (auto ensured = renderer.ensure_dummy_window(); !ensured) {
        common::log_warn("[Engine] Failed to ensure dummy window after output close-sync: " + ensured.error());
    }
    common::log_info("[Engine] User closed display output window(s); disabled output(s): " + quoted_id_list(ids));
}

void restore_saved_outputs_once(EngineState& state, metal_engine::MetalEngine& renderer,
                                std::uint64_t rendered_frame_count, bool& outputs_restored) {
    if (outputs_restored || rendered_frame_count < kOutputRestoreFrameCount) {
        return;
    }
    outputs_restored = true;
    const auto saved = state.persisted.settings.read()->outputs;
    if (saved.empty()) {
        return;
    }
    common::log_info("[Output Manager] Render loop stable, restoring " + std::to_string(saved.size()) +
                     " saved output(s)...");
    std::vector<ResolvedId> resolved_ids;
    {
        auto manager = state.devices->output_manager.write();
        if (manager->has_value()) {
            const auto displays = attached_displays(renderer.window_system());
            for (const auto& screen_outputs : saved) {
                for (const settings::OutputConfig& output : screen_outputs.outputs) {
                    if (output.enabled) {
                        restore_one(**manager, renderer, output, displays, resolved_ids);
                    }
                }
            }
        }
    }
    persist_resolved_ids(state, resolved_ids);
    common::log_info("[Output Manager] \u2713 All saved outputs restored");
}

void apply_output_requests(EngineState& state, metal_engine::MetalEngine& renderer) {
    for (const outputs::OutputRequest& request : state.devices->output_requests.take_all()) {
        std::visit([&](const auto& kind) { apply(renderer, state, kind); }, request.kind);
    }
}

}  // namespace engine
