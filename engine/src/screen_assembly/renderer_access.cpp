#include "screen_assembly/renderer_access.hpp"

#include <variant>

#include "metal_engine/metal_engine.hpp"

namespace screen_assembly {

namespace {

template <class Map>
auto find_by_view(Map& map, std::string_view key) {
    return map.find(std::string(key));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> texture_size(
    const std::unordered_map<std::string, platform::gpu::TexturePtr>& textures, std::string_view id) {
    const auto found = find_by_view(textures, id);
    if (found == textures.end() || !found->second) return std::nullopt;
    return std::pair{found->second->width(), found->second->height()};
}

bool shows_screen_source(const metal_engine::Layer& layer) {
    return std::holds_alternative<metal_engine::sources::Screen>(layer.source);
}

}  // namespace

std::optional<RendererVideoInfo> renderer_video_info(const metal_engine::MetalEngine& renderer,
                                                     std::string_view video_id) {
    const auto found = find_by_view(renderer.videos, video_id);
    if (found == renderer.videos.end() || !found->second) return std::nullopt;
    RendererVideoInfo info;
    info.video_opacity = found->second->video_opacity();
    info.is_playing = found->second->is_playing();
    return info;
}

void renderer_set_video_visibility(metal_engine::MetalEngine& renderer, std::string_view video_id, bool visible) {
    const auto found = find_by_view(renderer.videos, video_id);
    if (found != renderer.videos.end() && found->second) found->second->set_video_visibility(visible);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> renderer_media_dimensions(
    const metal_engine::MetalEngine& renderer, std::string_view media_id, const LiveSourceManagers& /*managers*/) {
    if (const auto image = find_by_view(renderer.images, media_id); image != renderer.images.end()) {
        if (image->second.width > 0 && image->second.height > 0) {
            return std::pair{image->second.width, image->second.height};
        }
    }
    if (const auto frame = find_by_view(renderer.current_frames, media_id); frame != renderer.current_frames.end()) {
        if (frame->second.width > 0 && frame->second.height > 0) {
            return std::pair{frame->second.width, frame->second.height};
        }
    }
    // Live sources: the renderer holds their latest frame by input layer id,
    // which is also what the managers would report.
    for (const auto* textures : {&renderer.ndi_textures, &renderer.syphon_textures,
                                 &renderer.desktop_capture_textures, &renderer.orvane_display_textures}) {
        if (auto size = texture_size(*textures, media_id)) return size;
    }
    return std::nullopt;
}

bool renderer_uses_screen_source_layers(const metal_engine::MetalEngine& renderer) {
    return std::ranges::any_of(renderer.pgm_layers, shows_screen_source) ||
           std::ranges::any_of(renderer.pvw_layers, shows_screen_source);
}

void renderer_set_screen_source_textures(metal_engine::MetalEngine& renderer, const TextureMap& textures) {
    renderer.screen_source_textures = textures;
}

void renderer_upsert_screen_source_texture(metal_engine::MetalEngine& renderer, const std::string& key,
                                           TexturePtr texture) {
    renderer.screen_source_textures.insert_or_assign(key, std::move(texture));
}

TexturePtr renderer_pgm_composite_texture(const metal_engine::MetalEngine& renderer) {
    return renderer.pgm_compositor ? renderer.pgm_compositor->composite_texture() : nullptr;
}

TexturePtr renderer_pvw_composite_texture(const metal_engine::MetalEngine& renderer) {
    return renderer.pvw_compositor ? renderer.pvw_compositor->composite_texture() : nullptr;
}

}  // namespace screen_assembly
