#include "screen_assembly/renderer_access.hpp"

#include "metal_engine/metal_engine.hpp"

namespace screen_assembly {

std::optional<RendererVideoInfo> renderer_video_info(const metal_engine::MetalEngine& renderer,
                                                     std::string_view video_id) {
    const auto video = renderer.loaded_video(video_id);
    if (!video) return std::nullopt;
    RendererVideoInfo info;
    info.video_opacity = video->video_opacity();
    info.is_playing = video->is_playing();
    // Without it a clip its "clear" mode hid at its out point would be
    // shown again by the next screen build.
    info.playback_mode = video->playback_mode();
    return info;
}

void renderer_set_video_visibility(metal_engine::MetalEngine& renderer, std::string_view video_id, bool visible) {
    if (const auto video = renderer.loaded_video(video_id)) video->set_video_visibility(visible);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> renderer_media_dimensions(
    const metal_engine::MetalEngine& renderer, std::string_view media_id, const LiveSourceManagers& /*managers*/) {
    // The layer managers report no picture sizes yet; the renderer's own
    // texture slots answer for the live sources meanwhile.
    return renderer.get_media_dimensions(media_id);
}

bool renderer_uses_screen_source_layers(const metal_engine::MetalEngine& renderer) {
    return renderer.shows_screen_sources();
}

void renderer_set_screen_source_textures(metal_engine::MetalEngine& renderer, const TextureMap& textures) {
    renderer.set_screen_source_textures(textures);
}

void renderer_upsert_screen_source_texture(metal_engine::MetalEngine& renderer, const std::string& key,
                                           TexturePtr texture) {
    renderer.set_screen_source_texture(key, std::move(texture));
}

TexturePtr renderer_pgm_composite_texture(const metal_engine::MetalEngine& renderer) {
    return renderer.pgm_bus_texture();
}

TexturePtr renderer_pvw_composite_texture(const metal_engine::MetalEngine& renderer) {
    return renderer.pvw_bus_texture();
}

}  // namespace screen_assembly
