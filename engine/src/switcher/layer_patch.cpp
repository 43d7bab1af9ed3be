#include "switcher/layer_patch.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/text.hpp"
#include "compositor/playback_mode.hpp"

namespace switcher {
namespace {

// Limits a client may set; values outside are pulled to the nearest end.
constexpr float kMinPlaybackSpeed = 0.01f;
constexpr float kMaxPlaybackSpeed = 4.0f;
constexpr float kMinPdfPageFadeSeconds = 0.05f;
constexpr float kMaxPdfPageFadeSeconds = 2.0f;
constexpr float kMinPdfAutoAdvanceSeconds = 0.2f;
constexpr float kMaxPdfAutoAdvanceSeconds = 3600.0f;
// Ten preset slots, 0 to 9; higher numbers select the last one.
constexpr std::uint8_t kMaxNdiPtzPreset = 9;

template <class T>
void set_if_present(const std::optional<T>& value, T& target) {
    if (value) target = *value;
}

// A value that is not a number is left out rather than stored: it would be
// written as null, and a settings document holding it would no longer load.
void clamp_if_present(const std::optional<float>& value, float low, float high, float& target) {
    if (value && !std::isnan(*value)) target = std::clamp(*value, low, high);
}

// Written so that a value that is not a number gives 0 as well.
void set_non_negative_if_present(const std::optional<float>& value, float& target) {
    if (value) target = *value > 0.0f ? *value : 0.0f;
}

std::optional<std::string> mask_for_layer(const std::optional<std::string>& patch_value, const Layer& layer) {
    std::optional<std::string> mask = Layer::normalize_cut_fill_mask_layer_id(patch_value);
    // A layer is never its own mask: naming itself clears the mask rather than keeping the old one.
    if (mask && *mask == layer.id) return std::nullopt;
    return mask;
}

bool pdf_instance_id_unset(const std::optional<std::string>& id) {
    return !id || common::trim_unicode_whitespace(*id).empty();
}

void apply_source(const compositor::LayerSource& source, Layer& layer) {
    layer.source = source;
    std::optional<std::string> derived = Layer::derive_pdf_instance_id_from_source(layer.source);
    if (!derived) {
        layer.pdf_instance_id.reset();
    } else if (pdf_instance_id_unset(layer.pdf_instance_id)) {
        layer.pdf_instance_id = std::move(derived);
    }
}

void apply_transform(const TransformPatch& patch, compositor::Transform& transform) {
    set_if_present(patch.position, transform.position);
    set_if_present(patch.scale, transform.scale);
    set_if_present(patch.rotation, transform.rotation);
}

void apply_crop(const CropPatch& patch, LayerCrop& crop) {
    set_if_present(patch.top, crop.top);
    set_if_present(patch.bottom, crop.bottom);
    set_if_present(patch.left, crop.left);
    set_if_present(patch.right, crop.right);
}

void apply_shader_resolution(const ShaderResolutionPatch& patch, std::optional<ShaderResolution>& resolution) {
    ShaderResolution merged = resolution.value_or(ShaderResolution{});
    set_if_present(patch.width, merged.width);
    set_if_present(patch.height, merged.height);
    if (merged.width > 0 && merged.height > 0) {
        resolution = merged;
    } else {
        resolution.reset();
    }
}

void apply_effects(const EffectsPatch& patch, effects::LayerEffects& groups) {
    set_if_present(patch.hsb, groups.hsb);
    set_if_present(patch.black_key, groups.black_key);
    set_if_present(patch.chroma_key, groups.chroma_key);
    set_if_present(patch.mirror, groups.mirror);
    set_if_present(patch.slide2d, groups.slide2d);
    set_if_present(patch.blur, groups.blur);
    set_if_present(patch.strobe, groups.strobe);
    set_if_present(patch.border, groups.border);
    // The one group a patch cannot set: sending it, whatever it holds, only
    // returns the layer's upscale to the defaults.
    if (patch.upscale) groups.upscale = effects::UpscaleEffect{};
    set_if_present(patch.frame_blend, groups.frame_blend);
    set_if_present(patch.audio, groups.audio);
    set_if_present(patch.user_effects, groups.user_effects);
}

}  // namespace

void LayerPatch::apply(Layer& layer) const {
    set_if_present(z_order, layer.z_order);
    set_if_present(opacity, layer.opacity);
    set_if_present(blend_mode, layer.blend_mode);
    if (cut_fill_mask_layer_id) layer.cut_fill_mask_layer_id = mask_for_layer(*cut_fill_mask_layer_id, layer);
    if (transform) apply_transform(*transform, layer.transform);
    if (source) apply_source(*source, layer);
    if (ndi_ptz_preset) layer.ndi_ptz_preset = std::min(*ndi_ptz_preset, kMaxNdiPtzPreset);
    if (effects) apply_effects(*effects, layer.effects);
    set_if_present(aspect_ratio, layer.aspect_ratio);
    set_if_present(lock_aspect_ratio, layer.lock_aspect_ratio);
    set_if_present(transform_locked, layer.transform_locked);
    set_if_present(fit_mode, layer.fit_mode);
    if (crop) apply_crop(*crop, layer.crop);
    set_if_present(flip, layer.flip);
    clamp_if_present(playback_speed, kMinPlaybackSpeed, kMaxPlaybackSpeed, layer.playback_speed);
    if (video_playback_mode) {
        layer.video_playback_mode = compositor::to_string(compositor::parse_playback_mode(*video_playback_mode));
    }
    if (video_start_policy) layer.video_start_policy = Layer::normalize_video_start_policy(*video_start_policy);
    if (shader_resolution) apply_shader_resolution(*shader_resolution, layer.shader_resolution);
    set_if_present(restart_on_take, layer.restart_on_take);
    set_if_present(timeline_enabled, layer.timeline_enabled);
    set_if_present(timeline_pre_fade, layer.timeline_pre_fade);
    set_if_present(timeline_fade_in, layer.timeline_fade_in);
    set_if_present(timeline_hold, layer.timeline_hold);
    set_non_negative_if_present(timeline_fade_out_wait, layer.timeline_fade_out_wait);
    set_if_present(timeline_fade_out, layer.timeline_fade_out);
    set_if_present(timeline_loop_mode, layer.timeline_loop_mode);
    set_if_present(timeline_trigger_on_take, layer.timeline_trigger_on_take);
    set_non_negative_if_present(transition_pre_delay, layer.transition_pre_delay);
    set_non_negative_if_present(transition_fade_in, layer.transition_fade_in);
    set_non_negative_if_present(transition_hold, layer.transition_hold);
    set_non_negative_if_present(transition_fade_out_wait, layer.transition_fade_out_wait);
    set_non_negative_if_present(transition_fade_out, layer.transition_fade_out);
    if (timeline_transition_override) layer.timeline_transition_override = *timeline_transition_override;
    set_if_present(pdf_page_fade_enabled, layer.pdf_page_fade_enabled);
    clamp_if_present(pdf_page_fade_duration, kMinPdfPageFadeSeconds, kMaxPdfPageFadeSeconds,
                     layer.pdf_page_fade_duration);
    set_if_present(pdf_auto_advance_enabled, layer.pdf_auto_advance_enabled);
    clamp_if_present(pdf_auto_advance_interval, kMinPdfAutoAdvanceSeconds, kMaxPdfAutoAdvanceSeconds,
                     layer.pdf_auto_advance_interval);
    if (pdf_playback_mode) {
        layer.pdf_playback_mode = compositor::to_string(compositor::parse_pdf_playback_mode(*pdf_playback_mode));
    }
    if (pdf_instance_id) {
        std::string_view trimmed = common::trim_unicode_whitespace(*pdf_instance_id);
        layer.pdf_instance_id = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    }
    set_if_present(parameter_animations, layer.parameter_animations);
    set_if_present(curve_editor, layer.curve_editor);
}

}  // namespace switcher
