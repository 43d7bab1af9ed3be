#include "screen_assembly/timeline_playback.hpp"

#include <algorithm>
#include <cmath>

#include "common/text.hpp"
#include "engine_state/state_helpers.hpp"
#include "screen_assembly/grid_playback.hpp"
#include "screen_assembly/layer_conversion.hpp"
#include "screen_assembly/renderer_access.hpp"
#include "timeline/runtime_ids.hpp"

namespace timeline {

namespace {

constexpr float kMaxRotation = 6283.1855f;  // 2000 pi: rotation keeps its turns but stays finite
constexpr std::string_view kClipMaskPrefix = "timeline_clip:";

std::string_view trim(std::string_view text) { return common::trim_unicode_whitespace(text); }

const metal_engine::sources::Solid kTransparent{{0.0f, 0.0f, 0.0f, 0.0f}};

float clamp_position(float value) { return engine::finite_clamp(value, -4.0f, 4.0f, 0.0f); }
float clamp_rotation(float value) { return engine::finite_clamp(value, -kMaxRotation, kMaxRotation, 0.0f); }

struct SavedEffects {
    metal_engine::HsbEffect hsb;
    metal_engine::BlackKeyEffect black_key;
    metal_engine::ChromaKeyEffect chroma_key;
    metal_engine::MirrorEffect mirror;
    metal_engine::Slide2dEffect slide2d;
    metal_engine::BlurEffect blur;
    metal_engine::StrobeEffect strobe;
    metal_engine::BorderEffect border;
    metal_engine::FrameBlendEffect frame_blend;
    metal_engine::UpscaleEffect upscale;
    std::vector<metal_engine::UserShaderEffect> user_effects;
};

SavedEffects save_effects(const metal_engine::Layer& layer) {
    return {layer.hsb,    layer.black_key, layer.chroma_key,  layer.mirror,  layer.slide2d,     layer.blur,
            layer.strobe, layer.border,    layer.frame_blend, layer.upscale, layer.user_effects};
}

void restore_effects(metal_engine::Layer& layer, SavedEffects saved) {
    layer.hsb = saved.hsb;
    layer.black_key = saved.black_key;
    layer.chroma_key = saved.chroma_key;
    layer.mirror = saved.mirror;
    layer.slide2d = saved.slide2d;
    layer.blur = saved.blur;
    layer.strobe = saved.strobe;
    layer.border = saved.border;
    layer.frame_blend = saved.frame_blend;
    layer.upscale = saved.upscale;
    layer.user_effects = std::move(saved.user_effects);
}

}  // namespace

std::optional<metal_engine::LayerSourceType> timeline_program_screen_source_for_timeline(
    std::string_view timeline_ref, std::optional<std::string_view> screen_id) {
    if (timeline_ref_grid_runtime_id(timeline_ref)) return std::nullopt;
    auto program = timeline_program_screen_id_for_timeline(timeline_ref);
    if (!program) return std::nullopt;
    if (screen_id && common::ascii_equals_ignore_case(trim(*screen_id), trim(*program))) return std::nullopt;
    return metal_engine::sources::Screen{.source_screen_id = std::move(*program), .source_bus = "pgm"};
}

std::vector<const TimelineResolvedSource*> timeline_entry_active_sources(const TimelineRuntimeEntry& entry) {
    std::vector<const TimelineResolvedSource*> sources;
    if (!entry.active_sources.empty()) {
        for (const auto& source : entry.active_sources) sources.push_back(&source);
    } else if (entry.last_active_source) {
        sources.push_back(&*entry.last_active_source);
    }
    return sources;
}

std::string timeline_source_instance_key(const TimelineResolvedSource& source) {
    std::string key = std::to_string(source.track_index);
    key.append(":").append(source.track_id);
    return key;
}

std::string timeline_grid_source_container_layer_id(std::string_view container_layer_id,
                                                    const TimelineResolvedSource& source) {
    std::string id(trim(container_layer_id));
    id.append("::").append(timeline_source_instance_key(source));
    return id;
}

std::optional<std::string> timeline_cut_fill_mask_runtime_layer_id(
    std::string_view container_layer_id, const std::vector<TimelineResolvedSource>& sources,
    const std::optional<std::string>& mask_reference) {
    if (!mask_reference) return std::nullopt;
    const std::string_view mask = trim(*mask_reference);
    if (mask.empty()) return std::nullopt;
    if (!mask.starts_with(kClipMaskPrefix)) return std::string(mask);
    const std::string_view rest = mask.substr(kClipMaskPrefix.size());
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return std::string(mask);
    const std::string_view track = trim(rest.substr(0, colon));
    const std::string_view clip = trim(rest.substr(colon + 1));
    if (track.empty() || clip.empty()) return std::string(mask);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!common::ascii_equals_ignore_case(sources[i].track_id, track) ||
            !common::ascii_equals_ignore_case(sources[i].clip_id, clip)) {
            continue;
        }
        std::string id(trim(container_layer_id));
        if (i > 0) id = std::string(container_layer_id).append("::").append(timeline_source_instance_key(sources[i]));
        return id;
    }
    return std::nullopt;
}

TimelineLayerOverrides sanitize_timeline_layer_overrides(TimelineLayerOverrides o) {
    o.position = {clamp_position(o.position[0]), clamp_position(o.position[1])};
    o.scale = {screen_assembly::sanitize_signed_scale(o.scale[0]), screen_assembly::sanitize_signed_scale(o.scale[1])};
    o.rotation = clamp_rotation(o.rotation);
    o.aspect_ratio = (std::isfinite(o.aspect_ratio) && o.aspect_ratio > 0.0f) ? std::min(o.aspect_ratio, 64.0f) : 0.0f;
    o.opacity = engine::finite_clamp(o.opacity, 0.0f, 1.0f, 1.0f);
    o.playback_speed = engine::finite_clamp(o.playback_speed, 0.01f, 8.0f, 1.0f);
    o.clip_progress = engine::finite_clamp(o.clip_progress, 0.0f, 1.0f, 0.0f);
    return o;
}

TimelineLayerOverrides timeline_layer_overrides_for_source(const TimelineResolvedSource& source,
                                                           const metal_engine::MetalEngine& /*renderer*/) {
    return sanitize_timeline_layer_overrides(source.overrides);
}

ClipSource timeline_resolved_source_to_metal(std::string_view /*runtime_key*/, const TimelineResolvedSource& source,
                                             std::optional<std::string_view> screen_id,
                                             const metal_engine::MetalEngine& renderer,
                                             const storage::StorageManager* /*media_library*/, float& opacity_factor,
                                             bool /*all_videos*/) {
    ClipSource result{screen_assembly::switcher_source_to_metal(source.source),
                      timeline_layer_overrides_for_source(source, renderer)};
    if (const auto* nested = source.source.get_if<compositor::source_kinds::Timeline>()) {
        std::optional<metal_engine::LayerSourceType> program;
        if (auto grid_id = timeline_ref_grid_runtime_id(nested->timeline_id)) {
            program = grid::grid_program_screen_source_for_grid(*grid_id, screen_id);
        } else {
            program = timeline_program_screen_source_for_timeline(nested->timeline_id, screen_id);
        }
        result.source = program ? std::move(*program) : metal_engine::LayerSourceType{kTransparent};
    } else if (const auto* video = source.source.get_if<compositor::source_kinds::Video>()) {
        // Clip videos play under engine-managed instance ids that the
        // timeline sync assigns; until it does, a clip shows its media id.
        if (auto info = screen_assembly::renderer_video_info(renderer, video->video_id)) {
            opacity_factor = info->video_opacity;
        }
    }
    return result;
}

ClipSource timeline_source_to_metal(std::string_view runtime_key, std::optional<std::string_view> screen_id,
                                    const TimelineRuntimeEntries& entries, const metal_engine::MetalEngine& renderer,
                                    const storage::StorageManager* media_library, float& opacity_factor) {
    const auto found = entries.find(std::string(runtime_key));
    if (found != entries.end()) {
        const TimelineRuntimeEntry& entry = found->second;
        const TimelineResolvedSource* clip = !entry.active_sources.empty() ? &entry.active_sources.back()
                                             : entry.last_active_source ? &*entry.last_active_source
                                                                        : nullptr;
        if (clip != nullptr) {
            return timeline_resolved_source_to_metal(entry.runtime_key, *clip, screen_id, renderer, media_library,
                                                     opacity_factor, false);
        }
    }
    return {kTransparent, std::nullopt};
}

void apply_timeline_layer_overrides(metal_engine::Layer& layer, const TimelineLayerOverrides& raw,
                                    bool compose_transform, bool keep_blend) {
    const TimelineLayerOverrides o = sanitize_timeline_layer_overrides(raw);
    if (compose_transform) {
        const float cx = clamp_position(layer.x);
        const float cy = clamp_position(layer.y);
        const float csx = screen_assembly::sanitize_signed_scale(layer.scale_x);
        const float csy = screen_assembly::sanitize_signed_scale(layer.scale_y);
        const float crot = clamp_rotation(layer.rotation);
        layer.x = cx + o.position[0] * csx;
        layer.y = cy + o.position[1] * csy;
        layer.scale_x = csx * o.scale[0];
        layer.scale_y = csy * o.scale[1];
        layer.rotation = crot + o.rotation;
    } else {
        layer.x = o.position[0];
        layer.y = o.position[1];
        layer.scale_x = o.scale[0];
        layer.scale_y = o.scale[1];
        layer.rotation = o.rotation;
    }
    layer.x = clamp_position(layer.x);
    layer.y = clamp_position(layer.y);
    layer.scale_x = screen_assembly::sanitize_signed_scale(layer.scale_x);
    layer.scale_y = screen_assembly::sanitize_signed_scale(layer.scale_y);
    layer.rotation = clamp_rotation(layer.rotation);

    if (o.aspect_ratio > 0.0f) layer.aspect_ratio = o.aspect_ratio;
    layer.lock_aspect_ratio = o.lock_aspect_ratio;
    layer.opacity *= o.opacity;
    if (!keep_blend) {
        layer.blend_mode = screen_assembly::switcher_blend_mode_to_metal(o.blend_mode);
        layer.cut_fill_mask_layer_id = o.cut_fill_mask_layer_id;
    }
    layer.fit_mode = o.fit_mode == switcher::FitMode::fill ? metal_engine::FitMode::Fill : metal_engine::FitMode::Fit;
    layer.crop = {o.crop.top, o.crop.bottom, o.crop.left, o.crop.right};
    layer.flip = o.flip == switcher::FlipMode::h   ? metal_engine::FlipMode::Horizontal
                 : o.flip == switcher::FlipMode::v ? metal_engine::FlipMode::Vertical
                                                   : metal_engine::FlipMode::Off;
    screen_assembly::apply_switcher_effects_to_metal(layer, o.effects);
    layer.playback_speed = o.playback_speed;
    layer.parameter_animations = o.parameter_animations;
    layer.curve_editor = o.curve_editor;
    layer.curve_position = std::clamp(o.clip_progress, 0.0f, 1.0f);
}

void apply_timeline_layer_overrides_preserving_effects_when_neutral(metal_engine::Layer& layer,
                                                                    const TimelineLayerOverrides& overrides,
                                                                    bool compose_transform, bool keep_blend) {
    const bool neutral = overrides.effects == effects::LayerEffects{};
    SavedEffects saved = save_effects(layer);
    apply_timeline_layer_overrides(layer, overrides, compose_transform, keep_blend);
    if (neutral) restore_effects(layer, std::move(saved));
}

}  // namespace timeline
