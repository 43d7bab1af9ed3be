#include "screen_assembly/layer_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine_state/switcher_state.hpp"
#include "engine_state/state_helpers.hpp"
#include "screen_assembly/renderer_access.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "timeline/layer_overrides.hpp"

namespace screen_assembly {

namespace {

namespace src = compositor::source_kinds;

constexpr metal_engine::sources::Solid kTransparent{{0.0f, 0.0f, 0.0f, 0.0f}};

float video_opacity_factor(const compositor::LayerSource& source, const metal_engine::MetalEngine& renderer) {
    const auto* video = source.get_if<src::Video>();
    if (video == nullptr) return 1.0f;
    const auto info = renderer_video_info(renderer, video->video_id);
    return info ? info->video_opacity : 1.0f;
}

metal_engine::FlipMode flip_to_metal(switcher::FlipMode flip) {
    switch (flip) {
        case switcher::FlipMode::h: return metal_engine::FlipMode::Horizontal;
        case switcher::FlipMode::v: return metal_engine::FlipMode::Vertical;
        case switcher::FlipMode::off: break;
    }
    return metal_engine::FlipMode::Off;
}

}  // namespace

metal_engine::LayerSourceType switcher_source_to_metal(const compositor::LayerSource& source) {
    return std::visit(
        [](const auto& kind) -> metal_engine::LayerSourceType {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, src::Timeline> || std::is_same_v<K, src::Pixelhue>) {
                return kTransparent;
            } else if constexpr (std::is_same_v<K, src::Capture>) {
                // The desktop-capture settings drive the capture session, not the drawing.
                src::Capture capture;
                capture.capture_id = kind.capture_id;
                return capture;
            } else {
                return kind;
            }
        },
        source.kind);
}

void apply_switcher_effects_to_metal(metal_engine::Layer& layer, const effects::LayerEffects& fx) {
    layer.hsb = fx.hsb;
    layer.hsb.hue = fx.hsb.hue / 360.0f;
    layer.hsb.saturation = fx.hsb.saturation / 100.0f;
    layer.hsb.brightness = fx.hsb.brightness / 100.0f;
    layer.hsb.contrast = fx.hsb.contrast / 100.0f;
    layer.black_key = {.strength = fx.black_key.strength,
                       .contrast = fx.black_key.contrast,
                       .enabled = fx.black_key.enabled,
                       .invert = fx.black_key.invert};
    layer.chroma_key = fx.chroma_key;
    layer.mirror = fx.mirror;
    layer.mirror.offset_x = fx.mirror.offset_x / 100.0f;
    layer.mirror.offset_y = fx.mirror.offset_y / 100.0f;
    layer.slide2d = fx.slide2d;
    layer.slide2d.offset_x = fx.slide2d.offset_x / 100.0f;
    layer.slide2d.offset_y = fx.slide2d.offset_y / 100.0f;
    layer.blur = fx.blur;
    layer.strobe = fx.strobe;
    layer.border = fx.border;
    layer.border.x_offset = fx.border.x_offset / 100.0f;
    layer.border.y_offset = fx.border.y_offset / 100.0f;
    layer.border.radius = fx.border.radius / 100.0f;
    layer.frame_blend = {.softness = fx.frame_blend.softness,
                         .hold = fx.frame_blend.hold,
                         .mode = fx.frame_blend.mode,
                         .enabled = fx.frame_blend.enabled};
    layer.upscale = metal_engine::UpscaleEffect::disabled();
    layer.user_effects = fx.user_effects;
}

metal_engine::Layer convert_switcher_layer_to_metal(const switcher::Layer& layer,
                                                    const metal_engine::MetalEngine& renderer) {
    metal_engine::Layer out;
    out.id = layer.id;
    out.source = switcher_source_to_metal(layer.source);
    out.cut_fill_mask_layer_id = layer.cut_fill_mask_layer_id;
    out.pdf_instance_id = layer.pdf_instance_id;
    out.parameter_animations = layer.parameter_animations;
    out.curve_editor = layer.curve_editor;
    out.x = layer.transform.position[0];
    out.y = layer.transform.position[1];
    out.scale_x = layer.transform.scale[0];
    out.scale_y = layer.transform.scale[1];
    out.rotation = layer.transform.rotation;
    out.crop = {layer.crop.top, layer.crop.bottom, layer.crop.left, layer.crop.right};
    if (layer.shader_resolution) {
        out.shader_resolution = std::pair{layer.shader_resolution->width, layer.shader_resolution->height};
    }
    out.blend_mode = switcher_blend_mode_to_metal(layer.blend_mode);
    out.z_order = layer.z_order;
    out.opacity = layer.opacity * video_opacity_factor(layer.source, renderer);
    out.aspect_ratio = layer.aspect_ratio;
    out.lock_aspect_ratio = layer.lock_aspect_ratio;
    out.fit_mode = layer.fit_mode == switcher::FitMode::fill ? metal_engine::FitMode::Fill : metal_engine::FitMode::Fit;
    out.flip = flip_to_metal(layer.flip);
    out.playback_speed = layer.playback_speed;
    apply_switcher_effects_to_metal(out, layer.effects);
    out.visible = true;
    // Layer timelines and transition timings are driven by the frame loop
    // from the switcher layer itself; the renderer copy starts neutral.
    out.timeline_enabled = false;
    out.timeline_trigger_on_take = false;
    out.timeline_loop_mode = "manual";
    return out;
}

metal_engine::BlendMode switcher_blend_mode_to_metal(switcher::BlendMode mode) {
    const auto index = static_cast<std::uint32_t>(mode);
    if (index > static_cast<std::uint32_t>(metal_engine::BlendMode::Difference)) return metal_engine::BlendMode::CutFill;
    return static_cast<metal_engine::BlendMode>(index);
}

metal_engine::BusTransitionStyle switcher_transition_type_to_metal(switcher::TransitionType type) {
    using T = switcher::TransitionType;
    using S = metal_engine::BusTransitionStyle;
    switch (type) {
        case T::fade: return S::Fade;
        case T::crossfade: return S::Crossfade;
        case T::blur: return S::Blur;
        case T::cut: return S::Fade;  // a cut completes at once in the switcher
        case T::push_merge: return S::PushMerge;
        case T::zoom_merge: return S::ZoomMerge;
        case T::parallax_merge: return S::ParallaxMerge;
        case T::layer_move: break;
    }
    return S::LayerMove;
}

float sanitize_signed_scale(float value) {
    const float clamped = engine::finite_clamp(value, -8.0f, 8.0f, 1.0f);
    if (std::fabs(clamped) >= 0.02f) return clamped;
    return std::signbit(clamped) ? -0.02f : 0.02f;
}

std::pair<bool, bool> viewport_effect_state(const engine::SwitcherState& switching, std::string_view screen_id,
                                            std::string_view bus) {
    return switching.viewport_effects(viewport_bus_key(screen_id, bus));
}

PixelRect transform_to_pixel_rect(const compositor::Transform& transform, std::uint32_t canvas_width,
                                  std::uint32_t canvas_height) {
    const float w_canvas = static_cast<float>(std::max<std::uint32_t>(canvas_width, 1));
    const float h_canvas = static_cast<float>(std::max<std::uint32_t>(canvas_height, 1));
    const float w = std::max(std::max(std::fabs(transform.scale[0]), 0.001f) * w_canvas, 1.0f);
    const float h = std::max(std::max(std::fabs(transform.scale[1]), 0.001f) * h_canvas, 1.0f);
    return {.x = (transform.position[0] + 1.0f) * 0.5f * w_canvas - w * 0.5f,
            .y = (transform.position[1] + 1.0f) * 0.5f * h_canvas - h * 0.5f,
            .width = w,
            .height = h};
}

compositor::Transform transform_from_pixel_rect(std::uint32_t canvas_width, std::uint32_t canvas_height,
                                                PixelRect rect) {
    const float w_canvas = static_cast<float>(std::max<std::uint32_t>(canvas_width, 1));
    const float h_canvas = static_cast<float>(std::max<std::uint32_t>(canvas_height, 1));
    const float w = std::max(rect.width, 1.0f);
    const float h = std::max(rect.height, 1.0f);
    compositor::Transform transform;
    transform.position = {std::clamp((rect.x + w / 2.0f) / w_canvas * 2.0f - 1.0f, -2.0f, 2.0f),
                          std::clamp((rect.y + h / 2.0f) / h_canvas * 2.0f - 1.0f, -2.0f, 2.0f)};
    transform.scale = {std::max(w / w_canvas, 0.001f), std::max(h / h_canvas, 0.001f)};
    transform.rotation = 0.0f;
    return transform;
}

void clear_framing_aspect_when_unset(metal_engine::Layer& layer, const timeline::TimelineLayerOverrides& overrides) {
    if (std::isfinite(overrides.aspect_ratio) && overrides.aspect_ratio > 0.0f) return;
    layer.aspect_ratio = 0.0f;
    layer.lock_aspect_ratio = false;
}

}  // namespace screen_assembly
