// Composition sizes and the global frame rate, read and set; and the bus
// snapshot, which captures nothing yet. Each shared part is taken under its
// own lock, one after another, never two at once; the frame loop picks the
// new sizes up on its next tick, so nothing is queued.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/concat.hpp"
#include "common/logging.hpp"
#include "engine_state/compositions.hpp"
#include "engine_state/engine_status.hpp"
#include "engine_state/persisted_settings.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/shared.hpp"
#include "outputs/output_manager.hpp"
#include "settings/screens.hpp"

namespace ipc::dispatcher {

namespace {

constexpr std::uint32_t kMinWidth = 640;
constexpr std::uint32_t kMaxWidth = 16384;
constexpr std::uint32_t kMinHeight = 360;
constexpr std::uint32_t kMaxHeight = 16384;
constexpr double kMinFps = 24.0;
constexpr double kMaxFps = 120.0;
constexpr std::uint32_t kMaxPreviewWidth = 1280;

std::string screen_or_main(const std::optional<std::string>& screen_id) {
    return screen_id.value_or(std::string(settings::kMainScreenId));
}

// A rate the command may set: the bounds count, NaN does not.
bool fps_in_range(double fps) { return fps >= kMinFps && fps <= kMaxFps; }

void persist_composition(engine::PersistedSettings& persisted, const std::string& screen_id, std::uint32_t width,
                         std::uint32_t height, std::optional<double> accepted_fps) {
    auto settings = persisted.settings.write();
    if (accepted_fps) {
        settings->composition.target_fps = *accepted_fps;
        for (auto& [id, profile] : settings->screen_compositions) {
            profile.target_fps = *accepted_fps;
        }
    }
    if (screen_id == settings::kMainScreenId) {
        settings->composition.width = width;
        settings->composition.height = height;
        settings->screen_compositions.erase(screen_id);
    } else if (!settings::is_virtual_screen_id(screen_id)) {
        // A screen of the main size follows the main profile, so it keeps
        // no entry of its own.
        if (width == settings->composition.width && height == settings->composition.height) {
            settings->screen_compositions.erase(screen_id);
        } else {
            settings->screen_compositions[screen_id] = {settings->composition.target_fps, width, height};
        }
    }
    // Written outside every engine lock by the settings writer, which logs
    // a failure with this text; the reply does not depend on the disk.
    persisted.settings_writer.submit(*settings,
                                     common::concat("[Settings] Failed to persist composition update for '", screen_id,
                                                    "': "));
}

// The preview streams keep the composition's shape at most 1280 wide; the
// browser sizes its canvas from these figures, computed as the encoder does.
std::pair<std::uint32_t, std::uint32_t> preview_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t preview_width = std::min(width, kMaxPreviewWidth);
    const float scaled = static_cast<float>(preview_width) * static_cast<float>(height) / static_cast<float>(width);
    return {preview_width, static_cast<std::uint32_t>(scaled)};
}

}  // namespace

IpcResponse handle(const SnapshotRequest& command, const Request&) {
    return SnapshotResponse{command.screen_id, command.bus, std::string()};
}

IpcResponse handle(const CompositionGet& command, const Request& request) {
    const std::string screen_id = screen_or_main(command.screen_id);
    std::optional<settings::CompositionSettings> profile;
    {
        const auto profiles = request.compositions.screen_compositions.read();
        if (const auto found = profiles->find(screen_id); found != profiles->end()) {
            profile = found->second;
        }
    }
    if (!profile) {
        const auto [width, height] = *request.compositions.composition_size.read();
        profile = settings::CompositionSettings{*request.compositions.composition_fps.read(), width, height};
    }
    return CompositionInfoResponse{profile->width, profile->height, screen_id};
}

IpcResponse handle(const CompositionSet& command, const Request& request) {
    const std::string screen_id = screen_or_main(command.screen_id);
    const bool is_virtual = settings::is_virtual_screen_id(screen_id);
    if (command.width < kMinWidth || command.width > kMaxWidth || command.height < kMinHeight ||
        command.height > kMaxHeight) {
        return error("Invalid resolution. Must be 640-16384 x 360-16384", request.message_id);
    }
    std::optional<double> accepted_fps;
    if (command.target_fps) {
        if (is_virtual) {
            // Timeline and grid previews follow the program's rate; they
            // must not change the rate of the whole engine.
            common::log_debug(common::concat("[Composition] Ignoring target_fps=", *command.target_fps,
                                             " from internal preview screen '", screen_id, "'"));
        } else if (!fps_in_range(*command.target_fps)) {
            return error("Invalid FPS. Must be 24-120", request.message_id);
        } else {
            accepted_fps = std::clamp(*command.target_fps, kMinFps, kMaxFps);
        }
    }
    const double fps = accepted_fps ? *accepted_fps : *request.compositions.composition_fps.read();

    {
        auto profiles = request.compositions.screen_compositions.write();
        (*profiles)[screen_id] = settings::CompositionSettings{fps, command.width, command.height};
        if (accepted_fps) {
            for (auto& [id, profile] : *profiles) {
                profile.target_fps = fps;
            }
        }
    }
    if (screen_id == settings::kMainScreenId) {
        *request.compositions.composition_size.write() = {command.width, command.height};
    }
    if (accepted_fps) {
        *request.compositions.composition_fps.write() = fps;
        if (auto manager = request.output_manager.write(); manager->has_value()) {
            (*manager)->set_target_fps(fps);
        }
    }
    persist_composition(request.persisted, screen_id, command.width, command.height, accepted_fps);

    const auto [preview_width, preview_height] = preview_size(command.width, command.height);
    request.status.event_tx.send(IpcEvent{CompositionSizeChangedEvent{screen_id, command.width, command.height,
                                                                      preview_width, preview_height}});
    std::string message = common::concat("Composition for '", screen_id, "' set to ", command.width, "x",
                                         command.height, " @ ", fps, " fps");
    if (accepted_fps) {
        message += " (global updated)";
    }
    return ok(std::move(message), request.message_id);
}

}  // namespace ipc::dispatcher
