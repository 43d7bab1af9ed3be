// The bus transition: while 0 < blend < 1 the programme and preview
// compositions are drawn as two full-frame layers into the mix composition,
// shaped by the transition style.
#include <algorithm>
#include <cmath>

#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_steps.hpp"

namespace metal_engine {
namespace {

float smooth(float x) {
    const float c = std::clamp(x, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}

float tri(float x) {
    return std::max(1.0f - std::abs(2.0f * x - 1.0f), 0.0f);
}

CompositorLayer full_frame(const gpu::TexturePtr& texture, std::uint32_t width, std::uint32_t height, float opacity) {
    CompositorLayer layer;
    layer.content = content::Texture{texture};
    layer.content_width = width;
    layer.content_height = height;
    layer.fit_mode = FitMode::Fill;
    layer.opacity = opacity;
    return layer;
}

void set_blur(CompositorLayer& layer, float amount, bool on) {
    layer.blur_amount = amount;
    layer.blur_on = on;
}

}  // namespace

common::Result<gpu::TexturePtr> draw_transition_mix(MetalEngine& engine) {
    const float b = engine.transition_blend;
    engine.transition_mix_active = b > 0.0f && b < 1.0f;
    if (!engine.transition_mix_active) {
        return b >= 1.0f ? engine.pvw_compositor->composite_texture() : engine.pgm_compositor->composite_texture();
    }
    const float t = std::clamp(b, 0.0f, 1.0f);
    const float s = smooth(t);
    const auto style = engine.bus_transition_style;
    float incoming = s;
    float outgoing = std::clamp(1.0f - s, 0.0f, 1.0f);
    if (style == BusTransitionStyle::Fade || style == BusTransitionStyle::LayerMove) {
        incoming = smooth(2.0f * t);
        outgoing = 1.0f - smooth(2.0f * t - 1.0f);
    }
    const auto w = engine.composition_width;
    const auto h = engine.composition_height;
    std::array<CompositorLayer, 2> records{full_frame(engine.pgm_compositor->composite_texture(), w, h, outgoing),
                                           full_frame(engine.pvw_compositor->composite_texture(), w, h, incoming)};
    auto& out = records[0];
    auto& in = records[1];
    switch (style) {
        case BusTransitionStyle::Blur: {
            const float amount = 12.0f * tri(s);
            set_blur(out, amount, amount > 0.01f);
            set_blur(in, amount, amount > 0.01f);
            break;
        }
        case BusTransitionStyle::PushMerge:
            out.x = -0.1f * s;
            set_blur(out, 8.0f * s, true);
            in.x = 0.1f * (1.0f - s);
            set_blur(in, 8.0f * (1.0f - s), true);
            break;
        case BusTransitionStyle::ZoomMerge:
            out.scale_x = out.scale_y = 1.0f - 0.06f * s;
            set_blur(out, 6.0f * s, true);
            in.scale_x = in.scale_y = 0.94f + 0.06f * s;
            set_blur(in, 6.0f * (1.0f - s), true);
            break;
        case BusTransitionStyle::ParallaxMerge:
            out.x = -0.06f * s;
            out.y = 0.02f * s;
            out.scale_x = out.scale_y = 1.0f - 0.03f * s;
            set_blur(out, 5.0f * s, true);
            in.x = 0.06f * (1.0f - s);
            in.y = -0.02f * (1.0f - s);
            in.scale_x = in.scale_y = 0.97f + 0.03f * s;
            set_blur(in, 5.0f * (1.0f - s), true);
            break;
        default: break;
    }
    auto mixed = engine.mix_compositor->composite(records);
    if (!mixed) return common::fail(mixed.error());
    return *mixed;
}

}  // namespace metal_engine
