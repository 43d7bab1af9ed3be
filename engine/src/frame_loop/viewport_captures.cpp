#include "frame_loop/viewport_captures.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "common/logging.hpp"
#include "engine_state/engine_state.hpp"
#include "metal_engine/metal_engine.hpp"
#include "screen_assembly/renderer_access.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "screen_assembly/texture_readback.hpp"

namespace engine {

namespace {

using Capture = std::tuple<std::string, std::string, std::string>;

std::string upper(const std::string& bus) { return bus == "pvw" ? "PVW" : "PGM"; }

std::string capture_line(std::string_view prefix, const std::string& screen, const std::string& bus) {
    std::string line(prefix);
    line += screen;
    line += ' ';
    line += upper(bus);
    return line;
}

platform::gpu::TexturePtr source_texture(metal_engine::MetalEngine& renderer,
                                         const screen_assembly::BlitTextureCache& sources, const std::string& screen,
                                         const std::string& bus) {
    if (const auto found = sources.find(screen_assembly::viewport_bus_key(screen, bus));
        found != sources.end() && found->second) {
        return found->second;
    }
    // The main screen's buses are the renderer's own composites.
    if (screen == screen_assembly::kMainScreenId) {
        return bus == "pvw" ? screen_assembly::renderer_pvw_composite_texture(renderer)
                            : screen_assembly::renderer_pgm_composite_texture(renderer);
    }
    return nullptr;
}

}  // namespace

ViewportCaptureStage::ViewportCaptureStage(common::Broadcast<ipc::IpcEvent> events)
    : events_(events), saver_(std::move(events)) {}

void ViewportCaptureStage::run(EngineState& state, metal_engine::MetalEngine& renderer,
                               const screen_assembly::BlitTextureCache& sources,
                               std::chrono::steady_clock::time_point now) {
    std::vector<Capture> taken;
    taken.swap(*state.requests.pending_snapshot_captures.write());
    if (taken.empty()) {
        waiting_since_.clear();
        return;
    }
    std::vector<Capture> retry;
    for (auto& capture : taken) {
        const auto& [screen, bus, path_text] = capture;
        platform::gpu::TexturePtr texture = source_texture(renderer, sources, screen, bus);
        if (!texture) {
            if (state.switching.switcher.read()->get_screen(screen) == nullptr) {
                common::log_warn(capture_line("[Viewport Capture] Dropping capture for missing screen ", screen, bus));
                continue;
            }
            const auto first_seen = waiting_since_.try_emplace(path_text, now).first->second;
            if (now - first_seen >= kGiveUpAfter) {
                common::log_warn(capture_line("[Viewport Capture] Dropping capture that never got a picture for ",
                                              screen, bus));
                continue;
            }
            common::log_debug(capture_line("[Viewport Capture] Source texture not ready yet for ", screen, bus) +
                              " (retry next frame)");
            retry.push_back(std::move(capture));
            continue;
        }
        // A faded bus is captured as the black it shows.
        if (state.switching.viewport_effects(screen_assembly::viewport_bus_key(screen, bus)).first) {
            const std::string key = screen_assembly::viewport_bus_key(screen, bus);
            if (auto black = screen_assembly::ensure_black_texture(renderer, key, texture->width(), texture->height(),
                                                                   texture->format(), black_textures_)) {
                texture = *black;
            }
        }
        const std::filesystem::path path(path_text);
        if (path.has_parent_path()) {
            std::error_code failed;
            std::filesystem::create_directories(path.parent_path(), failed);
            if (failed) {
                std::string line = "[Viewport Capture] Failed to create folder '";
                line += path.parent_path().string();
                line += "': ";
                line += failed.message();
                common::log_warn(line);
                continue;
            }
        }
        auto pixels = screen_assembly::read_texture_bgra_bytes(renderer, *texture);
        if (!pixels) {
            common::log_warn(capture_line("[Viewport Capture] Failed to read texture for ", screen, bus) + ": " +
                             pixels.error());
            continue;
        }
        CaptureSaveJob job{pixels->width, pixels->height, std::move(pixels->bytes), path, screen, bus};
        if (saver_.submit(job)) {
            continue;
        }
        common::log_warn(capture_line("[Viewport Capture] Saver busy (saving on the loop) for ", screen, bus));
        if (auto saved = write_capture_and_announce(std::move(job), events_); !saved) {
            common::log_warn(capture_line("[Viewport Capture] Sync fallback failed for ", screen, bus) + ": " +
                             saved.error());
        }
    }
    std::erase_if(waiting_since_, [&](const auto& entry) {
        return std::none_of(retry.begin(), retry.end(),
                            [&](const Capture& capture) { return std::get<2>(capture) == entry.first; });
    });
    if (!retry.empty()) {
        auto pending = state.requests.pending_snapshot_captures.write();
        pending->insert(pending->end(), std::make_move_iterator(retry.begin()), std::make_move_iterator(retry.end()));
    }
}

}  // namespace engine
