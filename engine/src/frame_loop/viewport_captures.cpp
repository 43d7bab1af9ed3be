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
#include "screen_assembly/texture_blit.hpp"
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

// A frozen bus is captured as the picture it froze on: the copy is made on
// the first tick the freeze is seen and kept until the bus thaws or resizes.
screen_assembly::FreezeCopy freeze_copy(metal_engine::MetalEngine& renderer) {
    return {[&renderer](const platform::gpu::Texture& live, const std::string& key,
                        screen_assembly::BlitTextureCache& frozen) -> common::Result<void> {
                platform::gpu::Device& device = renderer.metal_device().device();
                auto copy = platform::gpu::Texture::create(device, live.width(), live.height(), live.format());
                if (!copy) return common::fail(copy.error());
                screen_assembly::blit_texture(device, live, **copy);
                frozen.insert_or_assign(key, *copy);
                return {};
            },
            true};
}

}  // namespace

void ViewportCaptureStage::hold_frozen_buses(EngineState& state, metal_engine::MetalEngine& renderer,
                                             const screen_assembly::BlitTextureCache& sources) {
    std::vector<std::pair<std::string, std::string>> frozen_buses;
    {
        const auto flags = state.switching.viewport_effect_state.read();
        for (const auto& [key, effects] : *flags) {
            const auto colon = key.find(':');
            if (effects.second && colon != std::string::npos) {
                frozen_buses.emplace_back(key.substr(0, colon), key.substr(colon + 1));
            }
        }
    }
    std::erase_if(frozen_textures_, [&](const auto& entry) {
        return std::none_of(frozen_buses.begin(), frozen_buses.end(), [&](const auto& bus) {
            return screen_assembly::viewport_bus_key(bus.first, bus.second) == entry.first;
        });
    });
    for (const auto& [screen, bus] : frozen_buses) {
        if (auto live = source_texture(renderer, sources, screen, bus)) {
            screen_assembly::resolve_viewport_texture(renderer, state, screen, bus, live, frozen_textures_,
                                                      black_textures_, freeze_copy(renderer));
        }
    }
}

ViewportCaptureStage::ViewportCaptureStage(common::Broadcast<ipc::IpcEvent> events)
    : events_(events), saver_(std::move(events)) {}

void ViewportCaptureStage::run(EngineState& state, metal_engine::MetalEngine& renderer,
                               const screen_assembly::BlitTextureCache& sources,
                               std::chrono::steady_clock::time_point now) {
    hold_frozen_buses(state, renderer, sources);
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
        texture = screen_assembly::resolve_viewport_texture(renderer, state, screen, bus, texture, frozen_textures_,
                                                            black_textures_, freeze_copy(renderer));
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
