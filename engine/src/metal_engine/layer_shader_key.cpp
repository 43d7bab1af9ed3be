#include "metal_engine/layer_shader_key.hpp"

namespace metal_engine {
namespace {

LayerShaderSource source_of(const CompositorContent& content) {
    if (std::holds_alternative<content::Texture>(content) || std::holds_alternative<content::CopiedTexture>(content)) {
        return LayerShaderSource::texture;
    }
    if (std::holds_alternative<content::VideoNv12>(content) || std::holds_alternative<content::DisplayLinkNv12>(content)) {
        return LayerShaderSource::biplanar;
    }
    if (std::holds_alternative<content::Solid>(content)) return LayerShaderSource::solid;
    if (std::holds_alternative<content::Shape>(content)) return LayerShaderSource::shape;
    return LayerShaderSource::generator;
}

bool has_crop(const LayerCrop& crop) {
    return crop.top != 0 || crop.bottom != 0 || crop.left != 0 || crop.right != 0;
}

bool below_zero(const Rgba& colour) { return colour[0] < 0.0f || colour[1] < 0.0f || colour[2] < 0.0f; }

// The colours a layer can hand to blending come from its content, strobe
// and border colours; sampled 8-bit pictures, video conversion, HSB, keys
// and tone mapping never go below zero.
bool colour_can_go_below_zero(const CompositorLayer& layer) {
    const bool content_below = std::visit(
        [](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, content::Solid>) {
                return below_zero(c.color);
            } else if constexpr (std::is_same_v<T, content::Checkerboard> || std::is_same_v<T, content::Stroboscope>) {
                return below_zero(c.color_a) || below_zero(c.color_b);
            } else if constexpr (std::is_same_v<T, content::Gradient>) {
                return below_zero(c.color_start) || below_zero(c.color_end);
            } else if constexpr (std::is_same_v<T, content::Shape>) {
                return below_zero(c.fill) || below_zero(c.stroke);
            } else if constexpr (std::is_same_v<T, content::Texture> || std::is_same_v<T, content::CopiedTexture>) {
                return c.texture && c.texture->format() == platform::gpu::PixelFormat::rgba16f;
            } else {
                return false;
            }
        },
        layer.content);
    return content_below || (layer.strobe.enabled && below_zero(layer.strobe.color)) ||
           (layer.border.enabled && (below_zero(layer.border.color) || below_zero(layer.border.shadow_color)));
}

// Normal, add and screen are each "colour times alpha, plus the composition
// times one factor", which the target's blending computes; cut and fill is
// normal blending with the mask in the alpha. An 8-bit target clamps the
// colour it blends to 0..1 first: colour times alpha above 1 ends at 1 either
// way, but a colour below 0 would darken the composition only in the
// shader's own blend, so such a layer keeps that.
bool target_can_blend(const CompositorLayer& layer, std::uint32_t blend, bool output_hdr) {
    const bool mode_fits = blend == static_cast<std::uint32_t>(BlendMode::Normal) ||
                           blend == static_cast<std::uint32_t>(BlendMode::Add) ||
                           blend == static_cast<std::uint32_t>(BlendMode::Screen) ||
                           blend >= static_cast<std::uint32_t>(BlendMode::CutFill);
    return mode_fits && (output_hdr || !colour_can_go_below_zero(layer));
}

void define(std::string& text, const char* name, int value) {
    text.append("#define ");
    text.append(name);
    text.push_back(' ');
    text.append(std::to_string(value));
    text.push_back('\n');
}

}  // namespace

bool LayerShaderKey::is_plain() const {
    return !geometry && !blur && !hsb && !keys && !strobe && !border && !colour_stage && blend_code == 0 &&
           target_blends;
}

LayerShaderKey layer_shader_key(const CompositorLayer& layer, bool output_hdr) {
    LayerShaderKey key;
    key.source = source_of(layer.content);
    const bool samples_picture = key.source == LayerShaderSource::texture || key.source == LayerShaderSource::biplanar;
    // The uniforms of mirror, blur, HSB and border are filled only for an
    // enabled effect; a disabled one leaves them at values the shader skips.
    key.geometry = layer.flip != FlipMode::Off || has_crop(layer.crop) || layer.slide2d.enabled ||
                   (layer.mirror.enabled && layer.mirror.mode != effects::MirrorMode::off);
    key.blur = key.source == LayerShaderSource::texture && layer.blur_on;
    key.hsb = layer.hsb.enabled;
    key.keys = layer.black_key.enabled || layer.chroma_key.enabled;
    key.strobe = layer.strobe.enabled;
    key.border = layer.border.enabled;
    key.colour_stage = output_hdr || (samples_picture && (layer.transfer == TransferCode::Pq || layer.transfer == TransferCode::Hlg));
    const auto blend = static_cast<std::uint32_t>(layer.blend_mode);
    key.target_blends = target_can_blend(layer, blend, output_hdr);
    if (blend == static_cast<std::uint32_t>(BlendMode::CutFill)) {
        key.blend_code = static_cast<std::uint8_t>(BlendMode::CutFill);
    } else if (!key.target_blends && blend < static_cast<std::uint32_t>(BlendMode::CutFill)) {
        key.blend_code = static_cast<std::uint8_t>(blend);
    }
    // Unknown codes blend as normal, in the shader and at the target alike.
    return key;
}

platform::gpu::BlendFunction layer_target_blend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Add: return platform::gpu::BlendFunction::premultiplied_add;
        case BlendMode::Screen: return platform::gpu::BlendFunction::premultiplied_screen;
        default: return platform::gpu::BlendFunction::premultiplied_over;
    }
}

std::string layer_shader_defines(const LayerShaderKey& key) {
    std::string text;
    define(text, "LAYER_SOURCE", static_cast<int>(key.source));
    define(text, "LAYER_GEOMETRY", key.geometry);
    define(text, "LAYER_BLUR", key.blur);
    define(text, "LAYER_HSB", key.hsb);
    define(text, "LAYER_KEYS", key.keys);
    define(text, "LAYER_STROBE", key.strobe);
    define(text, "LAYER_BORDER", key.border);
    define(text, "LAYER_COLOUR_STAGE", key.colour_stage);
    define(text, "LAYER_BLEND", key.blend_code);
    define(text, "LAYER_TARGET_BLENDS", key.target_blends);
    return text;
}

std::vector<LayerShaderKey> common_layer_shader_keys(bool output_hdr) {
    std::vector<LayerShaderKey> keys;
    for (auto source : {LayerShaderSource::solid, LayerShaderSource::texture, LayerShaderSource::biplanar}) {
        LayerShaderKey key;
        key.source = source;
        key.colour_stage = output_hdr;
        keys.push_back(key);
    }
    return keys;
}

}  // namespace metal_engine
