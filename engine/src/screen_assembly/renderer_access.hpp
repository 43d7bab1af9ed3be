#pragma once
// What the screen assembly asks of the renderer beyond its own interface:
// loaded videos' properties and visibility, media sizes, the composites of
// the last render and the screen-source texture slots, each through one of
// the renderer's own operations.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "compositor/playback_mode.hpp"
#include "desktop_capture/desktop_capture_layer_manager.hpp"
#include "engine_state/locked.hpp"
#include "ndi/ndi_layer_manager.hpp"
#include "orvane_display/orvane_display_layer_manager.hpp"
#include "syphon/syphon_layer_manager.hpp"

namespace platform::gpu {
class Texture;
}
namespace metal_engine {
class MetalEngine;
}


namespace screen_assembly {

using TexturePtr = std::shared_ptr<platform::gpu::Texture>;
using TextureMap = std::unordered_map<std::string, TexturePtr>;

// The four live-source layer managers of the engine state, each optional.
struct LiveSourceManagers {
    std::shared_ptr<engine::PoisoningMutex<ndi::NdiLayerManager>> ndi;
    std::shared_ptr<engine::PoisoningMutex<syphon::SyphonLayerManager>> syphon;
    std::shared_ptr<engine::PoisoningMutex<desktop_capture::DesktopCaptureLayerManager>> desktop_capture;
    std::shared_ptr<engine::PoisoningMutex<orvane_display::OrvaneDisplayLayerManager>> orvane_display;
};

struct RendererVideoInfo {
    float video_opacity = 1.0f;
    bool is_playing = false;
    // Unset while the renderer's video handle does not report it.
    std::optional<compositor::PlaybackMode> playback_mode;
};

std::optional<RendererVideoInfo> renderer_video_info(const metal_engine::MetalEngine& renderer,
                                                     std::string_view video_id);
// Does nothing for a video that is not loaded.
void renderer_set_video_visibility(metal_engine::MetalEngine& renderer, std::string_view video_id, bool visible);
// Pixel size of a loaded image, a video's current frame or a live-source
// texture with that id; none while unknown.
std::optional<std::pair<std::uint32_t, std::uint32_t>> renderer_media_dimensions(
    const metal_engine::MetalEngine& renderer, std::string_view media_id, const LiveSourceManagers& managers);

bool renderer_uses_screen_source_layers(const metal_engine::MetalEngine& renderer);
void renderer_set_screen_source_textures(metal_engine::MetalEngine& renderer, const TextureMap& textures);
void renderer_upsert_screen_source_texture(metal_engine::MetalEngine& renderer, const std::string& key,
                                           TexturePtr texture);
// The program and preview compositions of the last render, before any transition mix.
TexturePtr renderer_pgm_composite_texture(const metal_engine::MetalEngine& renderer);
TexturePtr renderer_pvw_composite_texture(const metal_engine::MetalEngine& renderer);

}  // namespace screen_assembly
