// One frame of one screen: timeline alphas, per-layer content, entry
// assembly with cut-and-fill masks, the two bus composites, the transition
// mix and the end-of-frame pruning.
#include <algorithm>
#include <cmath>

#include "common/concat.hpp"
#include "common/logging.hpp"
#include "common/text.hpp"
#include "compositor/timer.hpp"
#include "metal_engine/cut_fill_masks.hpp"
#include "metal_engine/fade_outs.hpp"
#include "metal_engine/layer_animation.hpp"
#include "metal_engine/layer_pass_rules.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/prepass.hpp"
#include "metal_engine/render_caches.hpp"
#include "metal_engine/render_state.hpp"
#include "metal_engine/render_steps.hpp"
#include "metal_engine/text_generator_store.hpp"

namespace metal_engine {
namespace {

// Counts completed passes of every screen; frame loop thread only.
std::uint64_t EVICTION_COUNTER = 0;
using common::concat;

constexpr auto kWarningInterval = std::chrono::seconds(1);

struct BusState : BusEntries {
    CutFillMaskRegistry masks;
    std::vector<std::pair<std::size_t, std::string>> pending;
    std::unordered_set<std::string> mask_sources;
    std::vector<platform::gpu::TexturePtr> keep;
};

struct Resolved {
    CompositorContent content;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    PrimariesCode primaries = PrimariesCode::Unknown;
    TransferCode transfer = TransferCode::Unknown;
    bool yuv_full_range = false;
    std::uint8_t yuv_bit_depth = 0;
};

// Unknown parts of a picture's colour take the texture's own: linear Display
// P3 for half-float textures, SDR BT.709 otherwise; generated content is SDR.
void settle_colour(Resolved& resolved) {
    const bool planes = std::holds_alternative<content::VideoNv12>(resolved.content) ||
                        std::holds_alternative<content::DisplayLinkNv12>(resolved.content);
    const platform::gpu::Texture* texture = content_texture(resolved.content);
    if (texture == nullptr && !planes) {
        resolved.primaries = PrimariesCode::Bt709;
        resolved.transfer = TransferCode::Srgb;
        return;
    }
    const bool half_float = !planes && texture != nullptr && texture->format() == platform::gpu::PixelFormat::rgba16f;
    if (resolved.primaries == PrimariesCode::Unknown) {
        resolved.primaries = half_float ? PrimariesCode::DisplayP3 : PrimariesCode::Bt709;
    }
    if (resolved.transfer == TransferCode::Unknown) {
        resolved.transfer = half_float ? TransferCode::Linear : TransferCode::Srgb;
    }
}

Resolved frame_content(const RenderVideoFrame& frame, const platform::gpu::TexturePtr& single) {
    Resolved resolved;
    if (frame.has_planes() && !single) {
        resolved.content = content::VideoNv12{frame.luma, frame.chroma};
        resolved.width = frame.width;
        resolved.height = frame.height;
        resolved.yuv_full_range = frame.yuv_full_range;
        resolved.yuv_bit_depth = frame.yuv_bit_depth;
    } else {
        resolved.content = content::Texture{single};
        resolved.width = single->width();
        resolved.height = single->height();
    }
    resolved.primaries = frame.primaries;
    resolved.transfer = frame.transfer;
    return resolved;
}

std::string trim(std::string_view value) {
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = value.find_last_not_of(" \t\r\n");
    return std::string(value.substr(first, last - first + 1));
}

std::string upper(std::string_view bus) {
    return bus == "pvw" ? "PVW" : "PGM";
}

std::string join_key(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    std::string key(a);
    key.append(b).append(":").append(c).append(":").append(d);
    return key;
}

class FramePass {
public:
    FramePass(RenderState& engine, std::chrono::steady_clock::time_point now, std::int64_t wall_clock_unix_ms)
        : engine_(engine), now_(now), wall_clock_unix_ms_(wall_clock_unix_ms),
          animation_time_(std::chrono::duration<float>(now - engine.start_instant).count()) {}

    std::unordered_map<std::string, float> alpha_map(const std::vector<Layer>& layers, std::string_view bus) {
        std::unordered_map<std::string, float> alphas;
        for (const auto& layer : layers) {
            float alpha = 1.0f;
            if (layer.timeline_enabled && !layer.timeline_transition_override) {
                auto& timeline = get_or_create_timeline(
                    engine_.layer_timelines, scoped_timeline_key(engine_.render_scope, bus, layer.id),
                    timeline_settings_of(layer));
                alpha = (bus == "pvw" && timeline.state == LayerTimelineState::Stopped) ? 1.0f
                                                                                         : timeline.calculate_alpha(now_);
            }
            alphas[layer.id] = alpha;
        }
        return alphas;
    }

    void prepare_text_generators(const std::vector<Layer>& layers, std::string_view bus) {
        for (const auto& layer : layers) {
            const auto* text = std::get_if<sources::Text>(&layer.source);
            if (text == nullptr) continue;
            const std::string key = join_key("text:", engine_.render_scope, bus, layer.id);
            used_text_keys_.insert(key);
            const auto [width, height] = text_render_target_size_for_layer(
                engine_.composition_width, engine_.composition_height, layer.scale_x, layer.scale_y);
            generator_for(key, width, height, text_config_from_layer(*text));
        }
    }

    static void collect_mask_sources(const std::vector<Layer>& layers, BusState& state) {
        for (const auto& layer : layers) {
            if (!is_cut_fill_layer(layer)) continue;
            if (auto reference = cut_fill_mask_reference(layer)) state.mask_sources.insert(std::move(*reference));
        }
    }

    void resolve_bus(const std::vector<Layer>& layers, std::string_view bus,
                     const std::unordered_map<std::string, float>& alphas, BusState& state) {
        for (const auto& layer : layers) {
            if (!layer.visible) continue;
            auto resolved = resolve(layer, bus, std::nullopt, state);
            if (!resolved) continue;
            const auto alpha_it = alphas.find(layer.id);
            const float opacity =
                layer.opacity * (alpha_it != alphas.end() ? alpha_it->second : 1.0f) * video_opacity(layer);
            assemble(layer, bus, std::move(*resolved), opacity, state);
        }
    }

    // Layers that left the programme, drawn above it while their fades run.
    void resolve_fading_out(BusState& state) {
        for (const auto& item : select_fading_out(engine_)) {
            const auto& layer = item.entry->layer;
            auto timeline = engine_.layer_timelines.find(item.entry->timeline_key);
            float alpha = 0.0f;
            if (timeline != engine_.layer_timelines.end()) {
                alpha = timeline->second.calculate_alpha(now_);
                if (timeline->second.state == LayerTimelineState::Finished) completed_fadeouts_.push_back(item.key);
            }
            if (alpha <= 0.0f) continue;
            auto resolved = resolve(layer, "fadeout", FadeoutContext{&item.key, &item.entry->timeline_key}, state);
            if (!resolved) continue;
            assemble(layer, "fadeout", std::move(*resolved), layer.opacity * alpha * video_opacity(layer), state);
        }
    }

    static void resolve_pending_masks(BusState& state) {
        for (const auto& [index, reference] : state.pending) {
            auto record = resolve_cut_fill_mask_entry(state.masks, reference);
            if (!record || index >= state.entries.size()) continue;
            apply_mask(state.entries[index], *record);
        }
    }

    const std::unordered_set<std::string>& used_text_keys() const { return used_text_keys_; }
    const std::vector<std::string>& completed_fadeouts() const { return completed_fadeouts_; }
    const std::unordered_set<std::string>& drawn_videos() const { return drawn_videos_; }

private:
    struct FadeoutContext {
        const std::string* entry_key;
        const std::string* timeline_key;
    };

    float video_opacity(const Layer& layer) const {
        const auto* video = std::get_if<sources::Video>(&layer.source);
        if (video == nullptr) return 1.0f;
        if (auto it = engine_.videos.find(video->video_id); it != engine_.videos.end() && it->second) {
            return std::clamp(it->second->video_opacity(), 0.0f, 1.0f);
        }
        if (engine_.video_provider) return std::clamp(engine_.video_provider->video_opacity(video->video_id), 0.0f, 1.0f);
        return 1.0f;
    }

    TextGenerator& generator_for(const std::string& key, std::uint32_t width, std::uint32_t height,
                                 TextConfig config) {
        return get_text_generator_with_key_from_store(engine_.text_generators, engine_.device, width, height, key,
                                                      std::move(config), now_, raster_setup());
    }

    TextRasterSetup raster_setup() const { return {engine_.text_raster_async, &engine_.text_raster_worker}; }

    static void apply_mask(CompositorLayer& entry, const CutFillMaskEntry& mask) {
        entry.mask_texture = mask.texture;
        entry.mask_source = mask.source;
        entry.mask_transform = mask.transform;
    }

    static std::optional<Resolved> texture_content(const platform::gpu::TexturePtr& texture) {
        if (!texture) return std::nullopt;
        Resolved resolved;
        resolved.content = content::Texture{texture};
        resolved.width = texture->width();
        resolved.height = texture->height();
        return resolved;
    }

    template <class Map>
    static std::optional<Resolved> slot_texture(const Map& slots, const std::string& id) {
        auto it = slots.find(id);
        return it == slots.end() ? std::nullopt : texture_content(it->second);
    }

    std::optional<Resolved> text_texture(const std::string& key, std::uint32_t width, std::uint32_t height,
                                         TextConfig config, BusState& state) {
        const Rgba color = config.text_color;
        auto& generator = generator_for(key, width, height, std::move(config));
        if (auto texture = generator.texture(now_)) {
            state.keep.push_back(*texture);
            return texture_content(*texture);
        }
        Resolved solid;
        solid.content = content::Solid{color};
        return solid;
    }

    static Resolved generated(CompositorContent content, std::uint32_t width = 1, std::uint32_t height = 1) {
        Resolved resolved;
        resolved.content = std::move(content);
        resolved.width = width;
        resolved.height = height;
        return resolved;
    }

    static void warn_skipped(const std::string& key, const std::string& message) {
        if (common::should_emit_throttled_log(key, kWarningInterval)) common::log_warn(message);
    }

    std::optional<Resolved> video_content(const Layer& layer, const sources::Video& source, std::string_view bus,
                                          bool fading) {
        const RenderVideoFrame* frame = nullptr;
        if (fading) {
            if (auto it = engine_.current_frames.find(source.video_id); it != engine_.current_frames.end()) {
                frame = &it->second;
            }
        } else {
            frame = resolve_layer_video_frame_for_switch(engine_, bus, layer.id, source.video_id);
        }
        if (frame != nullptr) {
            // A layer still showing a paused clip keeps its frame cached.
            drawn_videos_.insert(source.video_id);
            platform::gpu::TexturePtr single;
            if (!frame->has_planes()) {
                if (!frame->texture) return std::nullopt;
                single = frame->texture;
                if (bus == "pgm" && is_frame_blend_candidate(layer)) {
                    if (auto blended = engine_.frame_blender->output_for(source.video_id)) single = *blended;
                }
            }
            return frame_content(*frame, single);
        }
        // Videos not pulled by the pass come from the provider, when one is set.
        if (engine_.video_provider) {
            if (auto texture = engine_.video_provider->current_texture(source.video_id); texture && *texture) {
                return texture_content(*texture);
            }
        }
        return std::nullopt;
    }

    // What every source's resolver receives besides the source's own members.
    struct SourceRequest {
        const Layer& layer;
        std::string_view bus;
        std::optional<FadeoutContext> fadeout;  // set for the copy of a layer fading out
        BusState& state;

        bool fading() const { return fadeout.has_value(); }
    };

    // One `resolve_source` per source kind, picked by overload resolution;
    // a kind without one does not compile.
    std::optional<Resolved> resolve(const Layer& layer, std::string_view bus,
                                    std::optional<FadeoutContext> fadeout, BusState& state) {
        const SourceRequest request{layer, bus, fadeout, state};
        return std::visit([&](const auto& source) { return resolve_source(source, request); }, layer.source);
    }

    // Fading-out text and timers get generators of their own entry.
    std::string text_key(std::string_view prefix, const SourceRequest& request) const {
        return request.fading() ? join_key(prefix, engine_.render_scope, "fadeout", *request.fadeout->entry_key)
                                : join_key(prefix, engine_.render_scope, request.bus, request.layer.id);
    }

    // ---- media ----
    std::optional<Resolved> resolve_source(const sources::Video& source, const SourceRequest& request) {
        return video_content(request.layer, source, request.bus, request.fading());
    }

    std::optional<Resolved> resolve_source(const sources::Image& source, const SourceRequest& /*request*/) {
        auto it = engine_.images.find(source.image_id);
        if (it == engine_.images.end() || !it->second.texture) return std::nullopt;
        Resolved resolved;
        resolved.content = content::Texture{it->second.texture};
        resolved.width = it->second.width;
        resolved.height = it->second.height;
        return resolved;
    }

    // A device capture draws its session's newest picture (a shared session
    // is found through the id that opened it); a desktop capture arrives
    // through its texture slot.
    std::optional<Resolved> resolve_source(const sources::Capture& source, const SourceRequest& /*request*/) {
        const auto alias = engine_.capture_owners.find(source.capture_id);
        const std::string& owner = alias == engine_.capture_owners.end() ? source.capture_id : alias->second;
        if (const auto session = engine_.capture_sessions.find(owner); session != engine_.capture_sessions.end()) {
            if (auto texture = session->second->current_texture()) return texture_content(texture);
        }
        return slot_texture(engine_.desktop_capture_textures, source.capture_id);
    }

    std::optional<Resolved> resolve_source(const sources::AirPlay& source, const SourceRequest& /*request*/) {
        if (const auto decoder = engine_.airplay_decoders.find(source.airplay_id);
            decoder != engine_.airplay_decoders.end() && decoder->second) {
            if (auto texture = decoder->second->poll_frame()) return texture_content(texture);
        }
        auto it = engine_.current_frames.find(source.airplay_id);
        if (it == engine_.current_frames.end() || !it->second.texture) return std::nullopt;
        return frame_content(it->second, it->second.texture);
    }

    // ---- live sources ----
    std::optional<Resolved> resolve_source(const sources::Ndi& source, const SourceRequest& /*request*/) {
        return slot_texture(engine_.ndi_textures, source.layer_id);
    }

    std::optional<Resolved> resolve_source(const sources::Syphon& source, const SourceRequest& /*request*/) {
        return slot_texture(engine_.syphon_textures, source.layer_id);
    }

    std::optional<Resolved> resolve_source(const sources::OrvaneDisplay& source, const SourceRequest& request) {
        if (request.fading()) {
            if (auto snapshot = engine_.fadeout_snapshots.find(*request.fadeout->entry_key);
                snapshot != engine_.fadeout_snapshots.end()) {
                if (const auto* planes = std::get_if<fadeout_snapshot::Nv12>(&snapshot->second)) {
                    return generated(content::DisplayLinkNv12{planes->luma, planes->chroma}, planes->luma->width(),
                                     planes->luma->height());
                }
                return texture_content(std::get<fadeout_snapshot::Rgb>(snapshot->second).texture);
            }
        }
        if (auto planes = engine_.orvane_display_nv12_textures.find(source.layer_id);
            planes != engine_.orvane_display_nv12_textures.end() && planes->second.y && planes->second.cbcr) {
            return generated(content::DisplayLinkNv12{planes->second.y, planes->second.cbcr},
                             planes->second.y->width(), planes->second.y->height());
        }
        return slot_texture(engine_.orvane_display_textures, source.layer_id);
    }

    std::optional<Resolved> resolve_source(const sources::Screen& source, const SourceRequest& /*request*/) {
        if (common::ascii_equals_ignore_case(trim(source.source_screen_id), trim(engine_.render_scope))) {
            return std::nullopt;
        }
        const std::string screen = source.source_screen_id + ":";
        if (auto found =
                slot_texture(engine_.screen_source_textures, screen + common::ascii_lowercase(source.source_bus))) {
            return found;
        }
        return slot_texture(engine_.screen_source_textures, screen + "mix");
    }

    std::optional<Resolved> resolve_source(const sources::Touch& source, const SourceRequest& request) {
        auto it = engine_.touch_textures.find(source.tox_id);
        if (it != engine_.touch_textures.end()) return texture_content(it->second);
        if (!request.fading()) warn_touch_missing(source.tox_id);
        return std::nullopt;
    }

    // ---- generated content ----
    std::optional<Resolved> resolve_source(const sources::Solid& source, const SourceRequest& /*request*/) {
        return generated(content::Solid{source.color});
    }

    std::optional<Resolved> resolve_source(const sources::Checkerboard& source, const SourceRequest& /*request*/) {
        return generated(content::Checkerboard{source.size, source.color_a, source.color_b});
    }

    std::optional<Resolved> resolve_source(const sources::Gradient& source, const SourceRequest& /*request*/) {
        return generated(content::Gradient{source.angle, source.color_start, source.color_end});
    }

    std::optional<Resolved> resolve_source(const sources::Noise& source, const SourceRequest& /*request*/) {
        return generated(content::Noise{source.seed});
    }

    std::optional<Resolved> resolve_source(const sources::TestPattern& source, const SourceRequest& /*request*/) {
        const auto w = engine_.composition_width;
        const auto h = engine_.composition_height;
        const float extent = static_cast<float>(source.direction != 0 ? h : w);
        return generated(
            content::TestPattern{animation_time_, source.speed, source.line_width / extent, source.direction}, w, h);
    }

    std::optional<Resolved> resolve_source(const sources::Stroboscope& source, const SourceRequest& /*request*/) {
        return generated(content::Stroboscope{animation_time_, source.speed, source.color_a, source.color_b},
                         engine_.composition_width, engine_.composition_height);
    }

    std::optional<Resolved> resolve_source(const sources::Shape& source, const SourceRequest& /*request*/) {
        content::Shape shape;
        shape.kind = static_cast<float>(compositor::shape_kind_code(source.shape));
        shape.params = {source.stroke_width, source.corner_radius, static_cast<float>(source.sides),
                        source.size, source.size_x, source.size_y, source.skew_x, source.skew_y,
                        source.perspective_x, source.perspective_y, source.soft_edge};
        shape.fill = source.fill_color;
        shape.stroke = source.stroke_color;
        return generated(shape);
    }

    // No plug-in runtime in this build: the layer keeps its slot and draws
    // nothing.
    std::optional<Resolved> resolve_source(const sources::OvfxGenerator& source, const SourceRequest& request) {
        common::log_debug(concat("[OVFX] Render fallback for plugin '", source.plugin_id, "' on layer '",
                                 request.layer.id, "': plug-in runtime not available"));
        return generated(content::Solid{{0.0f, 0.0f, 0.0f, 0.0f}});
    }

    // ---- text, timers and shaders ----
    std::optional<Resolved> resolve_source(const sources::Text& source, const SourceRequest& request) {
        return text_layer_texture("text:", text_config_from_layer(source), request);
    }

    // A timer without a raster yet shows a box of its current text colour.
    std::optional<Resolved> resolve_source(const sources::Timer& source, const SourceRequest& request) {
        const std::string key = text_key("timer:", request);
        used_text_keys_.insert(key);
        const auto [width, height] = text_render_target_size_for_layer(
            engine_.composition_width, engine_.composition_height, request.layer.scale_x, request.layer.scale_y);
        if (auto info = get_timer_texture_info_from_store(engine_.text_generators, engine_.device, width, height, key,
                                                          source, wall_clock_unix_ms_, now_, raster_setup())) {
            request.state.keep.push_back(info->texture);
            return texture_content(info->texture);
        }
        return generated(content::Solid{compositor::timer_text_color(source, wall_clock_unix_ms_)});
    }

    // Text rasters at the layer's share of the composition, under a key that
    // marks the generator as used this frame.
    std::optional<Resolved> text_layer_texture(std::string_view prefix, TextConfig config,
                                               const SourceRequest& request) {
        const std::string key = text_key(prefix, request);
        used_text_keys_.insert(key);
        const auto [width, height] = text_render_target_size_for_layer(
            engine_.composition_width, engine_.composition_height, request.layer.scale_x, request.layer.scale_y);
        return text_texture(key, width, height, std::move(config), request.state);
    }

    std::optional<Resolved> resolve_source(const sources::Shader& source, const SourceRequest& request) {
        const Layer& layer = request.layer;
        if (request.fading()) return fading_shader_texture(layer, *request.fadeout);
        const std::string bus(request.bus);
        auto it = engine_.shader_textures.find(bus + ":" + layer.id);
        if (it == engine_.shader_textures.end()) {
            warn_skipped("isf.not_rendered:" + bus + ":" + layer.id,
                         concat("[ISF] Shader '", source.shader_id, "' not rendered for ", upper(bus), " layer '",
                                layer.id, "', skipping"));
            return std::nullopt;
        }
        return texture_content(it->second);
    }

    // The fading copy's own render first, then its old bus, then the other bus.
    std::optional<Resolved> fading_shader_texture(const Layer& layer, const FadeoutContext& fadeout) {
        const std::string& timeline_key = *fadeout.timeline_key;
        std::string bus = "pgm";
        if (const auto first = timeline_key.find(':'); first != std::string::npos) {
            const auto second = timeline_key.find(':', first + 1);
            bus = timeline_key.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        }
        const std::string other = bus == "pgm" ? "pvw" : "pgm";
        for (const std::string& prefix : {"fadeout:" + *fadeout.entry_key, bus, other}) {
            if (auto it = engine_.shader_textures.find(prefix + ":" + layer.id); it != engine_.shader_textures.end()) {
                return texture_content(it->second);
            }
        }
        return std::nullopt;
    }

    void warn_touch_missing(const std::string& component) {
        auto& last = engine_.touch_warning_times[component];
        const bool first = last == std::chrono::steady_clock::time_point{};
        if (first || now_ - last > std::chrono::seconds(1)) {
            last = now_;
            common::log_warn(concat("[TouchEngine] '", component, "' not rendered, skipping layer"));
        }
    }

    void assemble(const Layer& layer, std::string_view bus, Resolved resolved, float opacity, BusState& state) {
        settle_colour(resolved);
        auto mask = cut_fill_mask_metadata_from_source(resolved.content);
        state.masks[layer.id] = CutFillMaskEntry{std::move(mask.texture), mask.source,
                                                 {layer.x, layer.y, layer.scale_x, layer.scale_y, layer.rotation},
                                                 opacity};
        if (!is_cut_fill_layer(layer) && state.mask_sources.contains(layer.id)) return;

        CompositorLayer entry;
        if (auto reference = cut_fill_mask_reference(layer)) {
            if (auto mask = resolve_cut_fill_mask_entry(state.masks, *reference)) {
                apply_mask(entry, *mask);
            } else {
                state.pending.emplace_back(state.entries.size(), std::move(*reference));
            }
        }
        entry.content = std::move(resolved.content);
        entry.content_width = resolved.width;
        entry.content_height = resolved.height;
        entry.primaries = resolved.primaries;
        entry.transfer = resolved.transfer;
        entry.yuv_full_range = resolved.yuv_full_range;
        entry.yuv_bit_depth = resolved.yuv_bit_depth;
        entry.x = layer.x;
        entry.y = layer.y;
        entry.scale_x = layer.scale_x;
        entry.scale_y = layer.scale_y;
        entry.rotation = layer.rotation;
        entry.opacity = opacity;
        entry.blend_mode = layer.blend_mode;
        entry.hsb = layer.hsb;
        entry.black_key = layer.black_key;
        entry.chroma_key = layer.chroma_key;
        entry.mirror = layer.mirror;
        entry.slide2d = layer.slide2d;
        entry.strobe = layer.strobe;
        entry.border = layer.border;
        entry.blur_amount = layer.blur.amount;
        entry.blur_on = layer.blur.enabled;
        entry.upscale = layer.upscale;
        entry.crop = layer.crop;
        entry.fit_mode = layer.fit_mode;
        entry.aspect_ratio = layer.aspect_ratio;
        entry.flip = effective_flip_for_layer(layer);
        entry.strobe_phase_key = compositor_strobe_phase_key(engine_.render_scope, bus, layer.id);
        state.entries.push_back(std::move(entry));
        state.names.push_back(layer.id);
    }

    RenderState& engine_;
    std::chrono::steady_clock::time_point now_;
    std::int64_t wall_clock_unix_ms_;
    float animation_time_;
    std::unordered_set<std::string> used_text_keys_;
    std::vector<std::string> completed_fadeouts_;
    std::unordered_set<std::string> drawn_videos_;
};

// Videos the layers of this render show, fading copies of every scope included.
std::unordered_set<std::string> videos_in_use(const RenderState& engine, const std::vector<Layer>& pgm,
                                              const std::vector<Layer>& pvw) {
    std::unordered_set<std::string> ids;
    auto add = [&](const Layer& layer) {
        if (const auto* video = std::get_if<sources::Video>(&layer.source)) ids.insert(video->video_id);
    };
    for (const auto& layer : pgm) add(layer);
    for (const auto& layer : pvw) add(layer);
    for (const auto& [key, entry] : engine.fadeout_layers) add(entry.layer);
    return ids;
}

}  // namespace

common::Result<void> MetalEngine::render_frame_with_video_pull(bool pull,
                                                              std::chrono::steady_clock::time_point frame_time,
                                                              std::int64_t wall_clock_unix_ms) {
    RenderState& state = *state_;
    const auto now = frame_time;
    process_pending_image_loads(now);
    // The buses are skipped together: drawing some and not others gives a
    // software rasteriser more work each tick than it finishes, so that
    // one of them is always behind and no whole frame is ever drawn.
    for (MetalCompositor* compositor :
         {state.pgm_compositor.get(), state.pvw_compositor.get(), state.mix_compositor.get()}) {
        if (compositor != nullptr && !compositor->ready_for_frame(kFrameGpuWait)) return {};
    }
    if (pull) update_measured_composition_fps(state, now);
    state.output_texture.reset();

    // Every later step works on the animated copies, never on the stored lists.
    const float animation_time = std::chrono::duration<float>(now - state.start_instant).count();
    auto animate = [&](const std::vector<Layer>& layers) {
        return layers_with_animated_parameters(layers, state.composition_width, state.composition_height,
                                               animation_time, state.animation_pool);
    };
    const std::vector<Layer> pgm = animate(state.pgm_layers);
    const std::vector<Layer> pvw = animate(state.pvw_layers);
    prune_layer_video_switch_state(state, pgm, pvw, now);
    if (pull) {
        prepass::pull_video_frames(state, now);
        update_video_cadence_metrics(state, std::max(state.measured_composition_fps, 1.0));
    }
    prepass::invalidate_texture_layer_upscales(state, pgm, pvw);
    prepass::blend_video_frames(state, pgm, now);

    FramePass pass(state, now, wall_clock_unix_ms);
    pass.prepare_text_generators(pgm, "pgm");
    pass.prepare_text_generators(pvw, "pvw");
    prepass::render_shader_sources(state, pgm, pvw);

    BusState pgm_state;
    FramePass::collect_mask_sources(pgm, pgm_state);
    const auto pgm_alphas = pass.alpha_map(pgm, "pgm");
    const auto pvw_alphas = pass.alpha_map(pvw, "pvw");
    refresh_layer_video_switch_state(state, pgm, pvw, now);

    pass.resolve_bus(pgm, "pgm", pgm_alphas, pgm_state);
    pass.resolve_fading_out(pgm_state);
    FramePass::resolve_pending_masks(pgm_state);
    if (auto done = state.pgm_compositor->composite(pgm_state.entries, animation_time); !done) {
        return common::fail(done.error());
    }

    BusState pvw_state;
    FramePass::collect_mask_sources(pvw, pvw_state);
    pass.resolve_bus(pvw, "pvw", pvw_alphas, pvw_state);
    FramePass::resolve_pending_masks(pvw_state);
    if (auto done = state.pvw_compositor->composite(pvw_state.entries, animation_time); !done) {
        return common::fail(done.error());
    }

    auto output = draw_transition_mix(state, pgm_state, pvw_state, pgm, pvw, animation_time);
    if (!output) return common::fail(output.error());
    complete_fadeouts(state, pass.completed_fadeouts());
    expire_finished_fadeouts(state, now);
    state.output_texture = *output;

    prune_unused_text_generators(state.text_generators, state.text_generator_last_used, pass.used_text_keys(), now);
    state.layer_upscaler->cleanup_unused({});
    state.aux_layer_upscaler->cleanup_unused({});
    // A frame a layer drew counts as used, so a paused clip on screen is not
    // the first one evicted.
    for (const auto& id : pass.drawn_videos()) {
        if (state.current_frames.contains(id)) state.cached_frame_last_used[id] = now;
    }
    if (++EVICTION_COUNTER % 60 == 0) {
        evict_lru_cached_frames(state);
        evict_lru_upscaled_textures(state);
    }
    garbage_collect(state, videos_in_use(state, pgm, pvw), now);
    return {};
}

}  // namespace metal_engine
