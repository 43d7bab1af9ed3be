// One frame of one screen: timeline alphas, per-layer content, entry
// assembly with cut-and-fill masks, the two bus composites, the transition
// mix and the end-of-frame pruning.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "common/logging.hpp"
#include "compositor/timer.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_steps.hpp"

namespace metal_engine {
namespace {

std::atomic<std::uint64_t> EVICTION_COUNTER{0};

constexpr auto kWarningInterval = std::chrono::seconds(1);

struct MaskRecord {
    gpu::TexturePtr texture;
    CutFillMaskSource source;
    CutFillMaskTransform transform;
    float opacity = 0.0f;
};

struct BusState {
    std::vector<CompositorLayer> entries;
    std::vector<std::string> names;
    std::unordered_map<std::string, MaskRecord> masks;
    std::vector<std::pair<std::size_t, std::string>> pending;
    std::unordered_set<std::string> mask_sources;
    std::vector<gpu::TexturePtr> keep;
};

struct Resolved {
    CompositorContent content;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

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

std::optional<MaskRecord> resolve_cut_fill_mask_entry(const std::unordered_map<std::string, MaskRecord>& table,
                                                      std::string_view reference) {
    const std::string trimmed = trim(reference);
    if (trimmed.empty()) return std::nullopt;
    constexpr std::string_view family_prefix = "__grd_mask__:";
    if (trimmed.starts_with(family_prefix)) {
        const std::string family = trim(std::string_view(trimmed).substr(family_prefix.size()));
        if (!family.empty()) {
            const std::string member_prefix = family + "::";
            const MaskRecord* best = nullptr;
            for (const auto& [id, record] : table) {
                if (!trim(id).starts_with(member_prefix)) continue;
                if (best == nullptr || record.opacity > best->opacity) best = &record;
            }
            if (best != nullptr) return *best;
            return std::nullopt;
        }
    }
    if (auto it = table.find(trimmed); it != table.end()) return it->second;
    return std::nullopt;
}

std::pair<gpu::TexturePtr, CutFillMaskSource> mask_metadata_from_content(const CompositorContent& content) {
    CutFillMaskSource source;
    if (const auto* t = std::get_if<content::Texture>(&content)) return {t->texture, source};
    if (const auto* t = std::get_if<content::CopiedTexture>(&content)) return {t->texture, source};
    if (const auto* p = std::get_if<content::VideoNv12>(&content)) return {p->luma, source};
    if (const auto* p = std::get_if<content::DisplayLinkNv12>(&content)) return {p->luma, source};
    const auto fields = generator_fields(content);
    source = {fields.type, fields.color_a, fields.color_b, fields.param1, fields.param2};
    return {nullptr, source};
}

class FramePass {
public:
    FramePass(MetalEngine& engine, std::chrono::steady_clock::time_point now)
        : engine_(engine), now_(now),
          animation_time_(std::chrono::duration<float>(now - engine.start_instant).count()) {}

    std::unordered_map<std::string, float> alpha_map(const std::vector<Layer>& layers, std::string_view bus) {
        std::unordered_map<std::string, float> alphas;
        for (const auto& layer : layers) {
            float alpha = 1.0f;
            if (layer.timeline_enabled && !layer.timeline_transition_override) {
                auto& timeline = engine_.layer_timelines[scoped_timeline_key(engine_.render_scope, bus, layer.id)];
                timeline.enabled = true;
                timeline.loop_mode = layer.timeline_loop_mode;
                timeline.trigger_on_take = layer.timeline_trigger_on_take;
                timeline.pre_fade = layer.timeline_pre_fade;
                timeline.fade_in = layer.timeline_fade_in;
                timeline.hold = layer.timeline_hold;
                timeline.fade_out_wait = layer.timeline_fade_out_wait;
                timeline.fade_out = layer.timeline_fade_out;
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

    common::Result<void> compose_bus(const std::vector<Layer>& layers, std::string_view bus,
                                     const std::unordered_map<std::string, float>& alphas,
                                     MetalCompositor& compositor, BusState& state) {
        for (const auto& layer : layers) {
            if (layer.blend_mode != BlendMode::CutFill || !layer.cut_fill_mask_layer_id) continue;
            std::string reference = trim(*layer.cut_fill_mask_layer_id);
            if (!reference.empty()) state.mask_sources.insert(std::move(reference));
        }
        for (const auto& layer : layers) {
            if (!layer.visible) continue;
            auto resolved = resolve(layer, bus, state);
            if (!resolved) continue;
            const auto alpha_it = alphas.find(layer.id);
            float video_opacity = 1.0f;
            if (const auto* video = std::get_if<sources::Video>(&layer.source); video && engine_.video_provider) {
                video_opacity = std::clamp(engine_.video_provider->video_opacity(video->video_id), 0.0f, 1.0f);
            }
            const float opacity =
                layer.opacity * (alpha_it != alphas.end() ? alpha_it->second : 1.0f) * video_opacity;
            assemble(layer, bus, std::move(*resolved), opacity, state);
        }
        for (const auto& [index, reference] : state.pending) {
            auto record = resolve_cut_fill_mask_entry(state.masks, reference);
            if (!record || index >= state.entries.size()) continue;
            apply_mask(state.entries[index], *record);
        }
        auto result = compositor.composite(state.entries);
        if (!result) return common::fail(result.error());
        return {};
    }

    const std::unordered_set<std::string>& used_text_keys() const { return used_text_keys_; }

private:
    TextGenerator& generator_for(const std::string& key, std::uint32_t width, std::uint32_t height,
                                 TextConfig config) {
        auto it = engine_.text_generators.find(key);
        if (it == engine_.text_generators.end()) {
            it = engine_.text_generators.try_emplace(key, engine_.device, width, height, std::move(config), now_).first;
        } else {
            it->second.resize(width, height);
            it->second.update_config(std::move(config));
        }
        return it->second;
    }

    static void apply_mask(CompositorLayer& entry, const MaskRecord& record) {
        entry.mask_texture = record.texture;
        entry.mask_source = record.source;
        entry.mask_transform = record.transform;
    }

    std::optional<Resolved> texture_content(gpu::TexturePtr texture) {
        if (!texture) return std::nullopt;
        Resolved resolved{content::Texture{texture}, texture->width(), texture->height()};
        return resolved;
    }

    std::optional<Resolved> text_texture(const std::string& key, std::uint32_t width, std::uint32_t height,
                                         TextConfig config, BusState& state) {
        const Rgba color = config.text_color;
        auto& generator = generator_for(key, width, height, std::move(config));
        if (auto texture = generator.texture(now_)) {
            state.keep.push_back(*texture);
            return Resolved{content::Texture{*texture}, (*texture)->width(), (*texture)->height()};
        }
        return Resolved{content::Solid{color}, 1, 1};
    }

    void warn_skipped(const std::string& key, const std::string& message) {
        if (common::should_emit_throttled_log(key, kWarningInterval)) common::log_warn(message);
    }

    std::optional<Resolved> resolve(const Layer& layer, std::string_view bus, BusState& state) {
        const auto w = engine_.composition_width;
        const auto h = engine_.composition_height;
        return std::visit(
            [&](const auto& source) -> std::optional<Resolved> {
                using T = std::decay_t<decltype(source)>;
                if constexpr (std::is_same_v<T, sources::Video>) {
                    std::optional<gpu::TexturePtr> texture;
                    if (engine_.video_provider) texture = engine_.video_provider->current_texture(source.video_id);
                    if (!texture || !*texture) {
                        warn_skipped("video.missing:" + source.video_id,
                                     "[MetalEngine] ⚠ No frame for video '" + source.video_id + "' on " + upper(bus) +
                                         " layer '" + layer.id + "', skipping");
                        return std::nullopt;
                    }
                    if (bus == "pgm" && layer.frame_blend.enabled && layer.playback_speed < 1.0f) {
                        if (auto blended = engine_.frame_blender->output_for(source.video_id)) {
                            return texture_content(*blended);
                        }
                    }
                    return texture_content(*texture);
                } else if constexpr (std::is_same_v<T, sources::Image>) {
                    auto it = engine_.images.find(source.image_id);
                    if (it == engine_.images.end() || !it->second.texture) {
                        warn_skipped("image.missing:" + source.image_id,
                                     "[MetalEngine] ⚠ Image '" + source.image_id + "' is not loaded for " +
                                         upper(bus) + " layer '" + layer.id + "', skipping");
                        return std::nullopt;
                    }
                    return Resolved{content::Texture{it->second.texture}, it->second.width, it->second.height};
                } else if constexpr (std::is_same_v<T, sources::Solid>) {
                    return Resolved{content::Solid{source.color}, 1, 1};
                } else if constexpr (std::is_same_v<T, sources::Checkerboard>) {
                    return Resolved{content::Checkerboard{source.size, source.color_a, source.color_b}, 1, 1};
                } else if constexpr (std::is_same_v<T, sources::Gradient>) {
                    return Resolved{content::Gradient{source.angle, source.color_start, source.color_end}, 1, 1};
                } else if constexpr (std::is_same_v<T, sources::Noise>) {
                    return Resolved{content::Noise{source.seed}, 1, 1};
                } else if constexpr (std::is_same_v<T, sources::TestPattern>) {
                    const float extent = static_cast<float>(source.direction != 0 ? h : w);
                    return Resolved{content::TestPattern{animation_time_, source.speed, source.line_width / extent,
                                                         source.direction},
                                    w, h};
                } else if constexpr (std::is_same_v<T, sources::Stroboscope>) {
                    return Resolved{content::Stroboscope{animation_time_, source.speed, source.color_a, source.color_b},
                                    w, h};
                } else if constexpr (std::is_same_v<T, sources::Shape>) {
                    content::Shape shape;
                    shape.kind = static_cast<float>(shape_kind_code(source.shape));
                    shape.params = {source.stroke_width, source.corner_radius, static_cast<float>(source.sides),
                                    source.size, source.size_x, source.size_y, source.skew_x, source.skew_y,
                                    source.perspective_x, source.perspective_y, source.soft_edge};
                    shape.fill = source.fill_color;
                    shape.stroke = source.stroke_color;
                    return Resolved{shape, 1, 1};
                } else if constexpr (std::is_same_v<T, sources::Text>) {
                    const std::string key = join_key("text:", engine_.render_scope, bus, layer.id);
                    used_text_keys_.insert(key);
                    const auto [tw, th] = text_render_target_size_for_layer(w, h, layer.scale_x, layer.scale_y);
                    return text_texture(key, tw, th, text_config_from_layer(source), state);
                } else if constexpr (std::is_same_v<T, sources::Timer>) {
                    const std::string key = join_key("timer:", engine_.render_scope, bus, layer.id);
                    used_text_keys_.insert(key);
                    const auto [tw, th] = text_render_target_size_for_layer(w, h, layer.scale_x, layer.scale_y);
                    return text_texture(key, tw, th, timer_text_config(source), state);
                } else if constexpr (std::is_same_v<T, sources::Shader>) {
                    auto it = engine_.shader_textures.find(std::string(bus) + ":" + layer.id);
                    if (it == engine_.shader_textures.end()) {
                        // Throttled: a missing shader would otherwise log every frame.
                        warn_skipped("isf.not_rendered:" + std::string(bus) + ":" + layer.id,
                                     "[ISF] Shader '" + source.shader_id + "' not rendered for " + upper(bus) +
                                         " layer '" + layer.id + "', skipping");
                        return std::nullopt;
                    }
                    return texture_content(it->second);
                } else if constexpr (std::is_same_v<T, sources::Touch>) {
                    auto it = engine_.touch_textures.find(source.tox_id);
                    if (it == engine_.touch_textures.end()) {
                        warn_skipped("touch.not_rendered:" + source.tox_id,
                                     "[TouchEngine] '" + source.tox_id + "' not rendered, skipping layer");
                        return std::nullopt;
                    }
                    return texture_content(it->second);
                } else if constexpr (std::is_same_v<T, sources::OvfxGenerator>) {
                    // No plug-in runtime yet: the layer keeps its slot and draws nothing.
                    return Resolved{content::Solid{{0.0f, 0.0f, 0.0f, 0.0f}}, 1, 1};
                } else {
                    // Live sources (capture, AirPlay, NDI, Syphon, display-link, screen)
                    // have no texture slots yet; their layers are skipped.
                    return std::nullopt;
                }
            },
            layer.source);
    }

    TextConfig timer_text_config(const sources::Timer& timer) {
        const std::int64_t now_ms = timer_now_unix_ms();
        TextConfig config;
        config.text = build_timer_text(timer.mode, timer.running, timer.reference_unix_ms, timer.allow_overtime,
                                       timer.show_hours, timer.show_seconds, timer.show_deciseconds,
                                       timer.duration_seconds, timer.elapsed_seconds, timer.clock_24h, timer.prefix,
                                       timer.suffix, now_ms);
        config.font_family = timer.font_family;
        config.font_size = timer.font_size;
        config.font_weight = parse_font_weight(timer.font_weight);
        config.text_color = compositor::timer_text_color(timer, now_ms);
        config.background_color = timer.background_color;
        config.alignment = parse_text_alignment(timer.alignment);
        config.vertical_alignment = parse_vertical_alignment(timer.vertical_alignment);
        config.line_spacing = timer.line_spacing;
        config.padding = timer.padding;
        config.timeline = {false, 0.0f, 0.0f, 0.0f, 0.0f, TimelineLoopMode::Manual, true};
        return config;
    }

    void assemble(const Layer& layer, std::string_view bus, Resolved resolved, float opacity, BusState& state) {
        auto [mask_texture, mask_source] = mask_metadata_from_content(resolved.content);
        state.masks[layer.id] = MaskRecord{mask_texture, mask_source,
                                           {layer.x, layer.y, layer.scale_x, layer.scale_y, layer.rotation}, opacity};
        if (layer.blend_mode != BlendMode::CutFill && state.mask_sources.contains(layer.id)) return;

        CompositorLayer entry;
        if (layer.cut_fill_mask_layer_id) {
            if (auto record = resolve_cut_fill_mask_entry(state.masks, *layer.cut_fill_mask_layer_id)) {
                apply_mask(entry, *record);
            } else if (!trim(*layer.cut_fill_mask_layer_id).empty()) {
                state.pending.emplace_back(state.entries.size(), *layer.cut_fill_mask_layer_id);
            }
        }
        entry.content = std::move(resolved.content);
        entry.content_width = resolved.width;
        entry.content_height = resolved.height;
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

    MetalEngine& engine_;
    std::chrono::steady_clock::time_point now_;
    float animation_time_;
    std::unordered_set<std::string> used_text_keys_;
};

void prune_unused_text_generators(MetalEngine& engine, const std::unordered_set<std::string>& used,
                                  std::chrono::steady_clock::time_point now) {
    for (const auto& key : used) engine.text_generator_last_used[key] = now;
    std::erase_if(engine.text_generators, [&](const auto& entry) {
        if (used.contains(entry.first)) return false;
        auto it = engine.text_generator_last_used.find(entry.first);
        const bool stale = it == engine.text_generator_last_used.end() || now - it->second > std::chrono::seconds(2);
        if (stale && it != engine.text_generator_last_used.end()) engine.text_generator_last_used.erase(it);
        return stale;
    });
}

}  // namespace

std::uint32_t shape_kind_code(std::string_view kind) {
    static constexpr std::array<std::string_view, 12> names{"rectangle", "rounded_rectangle", "ellipse", "triangle",
                                                            "diamond",   "polygon",           "capsule", "ring",
                                                            "star",      "arrow",             "cross",   "burst"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == kind) return static_cast<std::uint32_t>(i);
    }
    return 0;
}

common::Result<void> MetalEngine::render_frame_with_video_pull(bool pull) {
    const auto now = std::chrono::steady_clock::now();
    if (pull) {
        if (last_render_instant) {
            const double dt = std::chrono::duration<double>(now - *last_render_instant).count();
            if (dt > 0.0) measured_fps = measured_fps <= 0.0 ? 1.0 / dt : measured_fps * 0.9 + (1.0 / dt) * 0.1;
        }
        last_render_instant = now;
    }
    output_texture.reset();

    FramePass pass(*this, now);
    pass.prepare_text_generators(pgm_layers, "pgm");
    pass.prepare_text_generators(pvw_layers, "pvw");

    const auto pgm_alphas = pass.alpha_map(pgm_layers, "pgm");
    const auto pvw_alphas = pass.alpha_map(pvw_layers, "pvw");

    BusState pgm_state;
    if (auto done = pass.compose_bus(pgm_layers, "pgm", pgm_alphas, *pgm_compositor, pgm_state); !done) return done;
    BusState pvw_state;
    if (auto done = pass.compose_bus(pvw_layers, "pvw", pvw_alphas, *pvw_compositor, pvw_state); !done) return done;

    auto output = draw_transition_mix(*this);
    if (!output) return common::fail(output.error());
    output_texture = *output;

    prune_unused_text_generators(*this, pass.used_text_keys(), now);
    layer_upscaler->cleanup_unused({});
    aux_layer_upscaler->cleanup_unused({});
    ++EVICTION_COUNTER;
    return {};
}

}  // namespace metal_engine
