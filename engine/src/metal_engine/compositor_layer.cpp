#include "metal_engine/compositor_layer.hpp"

#include <algorithm>

namespace metal_engine {

bool is_texture_source(const LayerSourceType& source) {
    return source.index() <= 7;
}

const platform::gpu::Texture* content_texture(const CompositorContent& content) {
    if (const auto* texture = std::get_if<content::Texture>(&content)) {
        return texture->texture.get();
    }
    if (const auto* copied = std::get_if<content::CopiedTexture>(&content)) {
        return copied->texture.get();
    }
    if (const auto* planes = std::get_if<content::VideoNv12>(&content)) {
        return planes->luma.get();
    }
    if (const auto* planes = std::get_if<content::DisplayLinkNv12>(&content)) {
        return planes->luma.get();
    }
    return nullptr;
}

GeneratorFields generator_fields(const CompositorContent& source) {
    return std::visit(
        [](const auto& c) -> GeneratorFields {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, content::Solid>) {
                return {1.0f, c.color, {}, 0.0f, 0.0f};
            } else if constexpr (std::is_same_v<T, content::Checkerboard>) {
                return {2.0f, c.color_a, c.color_b, c.cells, 0.0f};
            } else if constexpr (std::is_same_v<T, content::Gradient>) {
                return {3.0f, c.color_start, c.color_end, c.angle, 0.0f};
            } else if constexpr (std::is_same_v<T, content::Noise>) {
                return {4.0f, {}, {}, c.seed, 0.0f};
            } else if constexpr (std::is_same_v<T, content::TestPattern>) {
                return {5.0f, {c.time, c.speed, c.line_width, static_cast<float>(c.direction)}, {}, 0.0f, 0.0f};
            } else if constexpr (std::is_same_v<T, content::Stroboscope>) {
                return {6.0f, c.color_a, c.color_b, c.time, c.speed};
            } else if constexpr (std::is_same_v<T, content::Shape>) {
                return {9.0f, c.fill, c.stroke, std::clamp(c.params[3], 0.05f, 1.0f), 0.0f};
            } else if constexpr (std::is_same_v<T, content::DisplayLinkNv12>) {
                return {7.0f, {}, {}, 0.0f, 0.0f};
            } else if constexpr (std::is_same_v<T, content::VideoNv12>) {
                return {8.0f, {}, {}, 0.0f, 0.0f};
            } else {
                return {};
            }
        },
        source);
}

namespace render_frame_inner {

CompositorContent clone_source(const CompositorContent& source) {
    if (const auto* copied = std::get_if<content::CopiedTexture>(&source)) {
        return content::Texture{copied->texture};
    }
    return source;
}

CompositorLayer make_layer(const CompositorLayer& layer_template, bool blur_enabled, const LayerCrop& crop, float x,
                           float y, float scale_x, float scale_y, float rotation, float opacity, float blur_amount) {
    CompositorLayer layer = layer_template;
    layer.content = clone_source(layer_template.content);
    layer.x = x;
    layer.y = y;
    layer.scale_x = scale_x;
    layer.scale_y = scale_y;
    layer.rotation = rotation;
    layer.opacity = std::max(opacity, 0.0f);
    layer.blur_amount = blur_amount;
    layer.blur_on = blur_enabled;
    layer.crop = crop;
    return layer;
}

}  // namespace render_frame_inner
}  // namespace metal_engine
