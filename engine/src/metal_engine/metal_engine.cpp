#include "metal_engine/metal_engine.hpp"

#include <algorithm>
#include <cmath>

#include "common/logging.hpp"

namespace metal_engine {

common::Result<std::unique_ptr<MetalEngine>> MetalEngine::create(std::uint32_t width, std::uint32_t height,
                                                                 void* native_display) {
    std::unique_ptr<MetalEngine> engine(new MetalEngine());
    auto device = MetalDevice::create(native_display);
    if (!device) return common::fail(device.error());
    engine->device = std::move(*device);
    for (auto* slot : {&engine->pgm_compositor, &engine->pvw_compositor, &engine->mix_compositor}) {
        auto compositor = MetalCompositor::create(engine->device, width, height);
        if (!compositor) return common::fail(compositor.error());
        *slot = std::move(*compositor);
    }
    engine->layer_upscaler = std::make_unique<LayerUpscaler>();
    engine->aux_layer_upscaler = std::make_unique<LayerUpscaler>();
    // Asked once at start; the answer is not used (no platform scaler here).
    (void)MetalFXUpscaler::is_available();
    auto blender = FrameBlender::create(engine->device);
    if (!blender) return common::fail(blender.error());
    engine->frame_blender = std::move(*blender);
    engine->composition_width = width;
    engine->composition_height = height;
    return engine;
}

void MetalEngine::set_layers_dual(std::vector<Layer> pgm, std::vector<Layer> pvw) {
    pgm_layers = std::move(pgm);
    pvw_layers = std::move(pvw);
}

void MetalEngine::set_render_scope(std::string scope) {
    render_scope = scope.empty() ? "main" : std::move(scope);
}

common::Result<void> MetalEngine::render_frame() {
    return render_frame_with_video_pull(true);
}

void MetalEngine::set_transition_blend(float value) {
    transition_blend = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

void MetalEngine::set_transition_duration_secs(float seconds) {
    transition_duration_secs = std::max(seconds, 0.0f);
}

void MetalEngine::set_bus_transition_style(BusTransitionStyle style) {
    bus_transition_style = style;
}

gpu::TexturePtr MetalEngine::get_composite_texture() const {
    if (output_texture) return output_texture;
    if (transition_blend > 0.0f && transition_blend < 1.0f) return mix_compositor->composite_texture();
    if (transition_blend >= 1.0f) return pvw_compositor->composite_texture();
    return pgm_compositor->composite_texture();
}

void MetalEngine::restart_text_timelines_on_take() {
    for (auto& [key, generator] : text_generators) {
        generator.restart_timeline_on_take();
    }
}

void MetalEngine::insert_image(const std::string& media_id, gpu::TexturePtr texture) {
    LoadedImage image{texture, texture ? texture->width() : 0, texture ? texture->height() : 0};
    images[media_id] = std::move(image);
}

std::pair<std::uint32_t, std::uint32_t> text_render_target_size_for_layer(std::uint32_t width, std::uint32_t height,
                                                                          float scale_x, float scale_y) {
    const std::uint32_t cap_w = std::clamp<std::uint32_t>(width, 1, 1920);
    const std::uint32_t cap_h = std::clamp<std::uint32_t>(height, 1, 1080);
    const float sx = std::max(std::abs(scale_x), 0.01f);
    const float sy = std::max(std::abs(scale_y), 0.01f);
    const auto w = static_cast<std::uint32_t>(std::lround(static_cast<double>(width) * sx));
    const auto h = static_cast<std::uint32_t>(std::lround(static_cast<double>(height) * sy));
    return {std::min(std::max<std::uint32_t>(w, 64), cap_w), std::min(std::max<std::uint32_t>(h, 64), cap_h)};
}

std::uint64_t compositor_strobe_phase_key(std::string_view scope, std::string_view bus, std::string_view layer_id) {
    // FNV-1a over the three strings with a separator, stable across runs.
    std::uint64_t hash = 1469598103934665603ULL;
    auto feed = [&](std::string_view part) {
        for (unsigned char c : part) {
            hash = (hash ^ c) * 1099511628211ULL;
        }
        hash = (hash ^ 0xFFu) * 1099511628211ULL;
    };
    feed(scope);
    feed(bus);
    feed(layer_id);
    return hash == 0 ? 1 : hash;
}

FlipMode effective_flip_for_layer(const Layer& layer) {
    const bool adds_vertical = std::holds_alternative<sources::Syphon>(layer.source) ||
                               std::holds_alternative<sources::OvfxGenerator>(layer.source);
    if (!adds_vertical) return layer.flip;
    switch (layer.flip) {
        case FlipMode::Off: return FlipMode::Vertical;
        case FlipMode::Horizontal: return FlipMode::Both;
        default: return layer.flip;
    }
}

}  // namespace metal_engine
