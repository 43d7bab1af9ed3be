// The bus transition. While 0 < blend < 1 the programme and preview are mixed
// into the mix composition: as two full-frame layers, or entry by entry when
// the style moves layers or some layer carries its own transition style.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "metal_engine/layer_pass_rules.hpp"
#include "metal_engine/render_state.hpp"
#include "metal_engine/render_steps.hpp"

namespace metal_engine {
namespace {

struct BusAlphas {
    float incoming;
    float outgoing;
};

// Fade and layer-move hand over at the half: the incoming bus is fully in
// before the outgoing one starts to leave.
BusAlphas bus_alphas(BusTransitionStyle style, float blend) {
    const float t = std::clamp(blend, 0.0f, 1.0f);
    if (uses_handover_weights(style)) return {ease(2.0f * t), 1.0f - ease(2.0f * t - 1.0f)};
    const float s = ease(t);
    return {s, std::clamp(1.0f - s, 0.0f, 1.0f)};
}

CompositorLayer full_frame(const platform::gpu::TexturePtr& texture, std::uint32_t width, std::uint32_t height, float opacity) {
    CompositorLayer layer;
    layer.content = content::Texture{texture};
    layer.content_width = width;
    layer.content_height = height;
    layer.fit_mode = FitMode::Fill;
    layer.opacity = opacity;
    if (texture && texture->format() == platform::gpu::PixelFormat::rgba16f) {
        layer.primaries = PrimariesCode::DisplayP3;
        layer.transfer = TransferCode::Linear;
    }
    return layer;
}

void set_blur(CompositorLayer& layer, float amount, bool on) {
    layer.blur_amount = amount;
    layer.blur_on = on;
}

common::Result<platform::gpu::TexturePtr> whole_bus_mix(RenderState& engine, float effect_time_sec) {
    const float t = std::clamp(engine.transition_blend, 0.0f, 1.0f);
    const float s = ease(t);
    const auto style = engine.bus_transition_style;
    const auto alphas = bus_alphas(style, t);
    const auto w = engine.composition_width;
    const auto h = engine.composition_height;
    std::array<CompositorLayer, 2> records{full_frame(engine.pgm_compositor->composite_texture(), w, h, alphas.outgoing),
                                           full_frame(engine.pvw_compositor->composite_texture(), w, h, alphas.incoming)};
    auto& out = records[0];
    auto& in = records[1];
    switch (style) {
        case BusTransitionStyle::Blur: {
            const float amount = 12.0f * pulse(s);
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
    return engine.mix_compositor->composite(records, effect_time_sec);
}

// ---- per-layer mix ----

void merge_blur(CompositorLayer& entry, float amount) {
    if (amount <= 0.01f) return;
    if (entry.blur_on) {
        entry.blur_amount = std::max(entry.blur_amount, amount);
    } else {
        entry.blur_amount = amount;
        entry.blur_on = true;
    }
}

struct BusIndex {
    std::unordered_map<std::string, BusTransitionStyle> overrides;
    std::unordered_map<std::string, LayerTransitionTimings> timings;
    std::unordered_map<std::string, std::size_t> by_name;                       // last index wins
    std::unordered_map<std::string, std::vector<std::size_t>> by_base;         // in entry order
    std::vector<std::size_t> base_position;                                    // per entry

    BusIndex(const BusEntries& bus, const std::vector<Layer>& layers) {
        for (const auto& layer : layers) {
            if (layer.timeline_transition_override) overrides[layer.id] = *layer.timeline_transition_override;
            timings[layer.id] = {layer.transition_pre_delay, layer.transition_fade_in, layer.transition_hold,
                                 layer.transition_fade_out_wait, layer.transition_fade_out, std::nullopt};
        }
        base_position.resize(bus.names.size());
        for (std::size_t i = 0; i < bus.names.size(); ++i) {
            by_name[bus.names[i]] = i;
            auto& list = by_base[std::string(base_layer_id(bus.names[i]))];
            base_position[i] = list.size();
            list.push_back(i);
        }
    }
};

std::optional<std::size_t> partner_of(const BusIndex& own, std::size_t index, const std::string& name,
                                      const BusIndex& other) {
    if (auto it = other.by_name.find(name); it != other.by_name.end()) return it->second;
    auto base = other.by_base.find(std::string(base_layer_id(name)));
    if (base == other.by_base.end() || base->second.empty()) return std::nullopt;
    const std::size_t position = own.base_position[index];
    return position < base->second.size() ? base->second[position] : base->second.back();
}

struct Placement {
    float x, y, scale_x, scale_y, rotation;
    LayerCrop crop;
};

// Both records of a layer on both buses travel the same path between its two places.
void move_between(Placement& place, const CompositorLayer& self, const CompositorLayer& out,
                  const CompositorLayer& in, float p) {
    const bool crop_differs = !(out.crop == in.crop);
    const float distance = std::abs(out.x - in.x) + std::abs(out.y - in.y) +
                           0.6f * (std::abs(out.scale_x - in.scale_x) + std::abs(out.scale_y - in.scale_y)) +
                           0.04f * std::abs(out.rotation - in.rotation);
    if (!(distance > 0.001f) && !crop_differs) return;
    place.x = interpolate(out.x, in.x, p).value;
    place.y = interpolate(out.y, in.y, p).value;
    place.scale_x = interpolate(out.scale_x, in.scale_x, p).value;
    place.scale_y = interpolate(out.scale_y, in.scale_y, p).value;
    place.rotation = interpolate(out.rotation, in.rotation, p).value;
    place.crop = blend_crop(out.crop, {out.content_width, out.content_height}, in.crop,
                            {in.content_width, in.content_height}, p, {self.content_width, self.content_height});
}

}  // namespace

std::vector<CompositorLayer> per_layer_mix_entries(const BusEntries& pgm, const BusEntries& pvw,
                                                   const std::vector<Layer>& pgm_layers,
                                                   const std::vector<Layer>& pvw_layers, float blend,
                                                   float duration_secs, BusTransitionStyle bus_style) {
    const float t = std::clamp(blend, 0.0f, 1.0f);
    const float duration = std::max(duration_secs, 0.0f);
    const BusIndex pgm_index(pgm, pgm_layers);
    const BusIndex pvw_index(pvw, pvw_layers);
    std::unordered_map<std::string, std::size_t> order;
    for (const auto* names : {&pgm.names, &pvw.names}) {
        for (const auto& name : *names) order.try_emplace(name, order.size());
    }
    struct Drawn {
        std::size_t order;
        int side;
        CompositorLayer layer;
    };
    std::vector<Drawn> drawn;
    drawn.reserve(pgm.entries.size() + pvw.entries.size());

    auto add_side = [&](const BusEntries& bus, const BusIndex& own, const BusEntries& other_bus,
                        const BusIndex& other, bool outgoing) {
        for (std::size_t i = 0; i < bus.entries.size(); ++i) {
            const auto& entry = bus.entries[i];
            const auto& name = bus.names[i];
            const auto style_it = own.overrides.find(name);
            const auto style = style_it != own.overrides.end() ? style_it->second : bus_style;
            const auto timing_it = own.timings.find(name);
            LayerTransitionTimings timings =
                timing_it != own.timings.end() ? timing_it->second : LayerTransitionTimings{0, 1, 0, 0, 0, std::nullopt};
            timings.total_duration = duration;
            const auto envelope = layer_transition_envelope(timings, t);
            const float p = envelope.entry_a;
            const float exit = envelope.exit;
            const auto alphas = bus_alphas(style, t);
            const float alpha = outgoing ? std::min(exit, alphas.outgoing) : std::max(p, alphas.incoming);
            Placement place{entry.x, entry.y, entry.scale_x, entry.scale_y, entry.rotation, entry.crop};
            CompositorLayer blurred = entry;
            const float k = outgoing ? p : 1.0f - p;  // how far this record is from its own place
            switch (style) {
                case BusTransitionStyle::Blur: merge_blur(blurred, 12.0f * pulse(p)); break;
                case BusTransitionStyle::PushMerge:
                    place.x += outgoing ? -0.1f * k : 0.1f * k;
                    merge_blur(blurred, 8.0f * k);
                    break;
                case BusTransitionStyle::ZoomMerge:
                    place.scale_x *= outgoing ? 1.0f - 0.06f * p : 0.94f + 0.06f * p;
                    place.scale_y *= outgoing ? 1.0f - 0.06f * p : 0.94f + 0.06f * p;
                    merge_blur(blurred, 6.0f * k);
                    break;
                case BusTransitionStyle::ParallaxMerge:
                    place.x += outgoing ? -0.06f * k : 0.06f * k;
                    place.y += outgoing ? 0.02f * k : -0.02f * k;
                    place.scale_x *= outgoing ? 1.0f - 0.03f * p : 0.97f + 0.03f * p;
                    place.scale_y *= outgoing ? 1.0f - 0.03f * p : 0.97f + 0.03f * p;
                    merge_blur(blurred, 5.0f * k);
                    break;
                case BusTransitionStyle::LayerMove:
                    if (auto partner = partner_of(own, i, name, other)) {
                        const auto& other_entry = other_bus.entries[*partner];
                        move_between(place, entry, outgoing ? entry : other_entry, outgoing ? other_entry : entry, p);
                    }
                    break;
                default: break;
            }
            drawn.push_back({order.at(name), outgoing ? 0 : 1,
                             render_frame_inner::make_layer(entry, blurred.blur_on, place.crop, place.x, place.y,
                                                            place.scale_x, place.scale_y, place.rotation,
                                                            entry.opacity * alpha, blurred.blur_amount)});
        }
    };
    add_side(pgm, pgm_index, pvw, pvw_index, true);
    add_side(pvw, pvw_index, pgm, pgm_index, false);
    std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
        return a.order != b.order ? a.order < b.order : a.side < b.side;
    });
    std::vector<CompositorLayer> layers;
    layers.reserve(drawn.size());
    for (auto& item : drawn) layers.push_back(std::move(item.layer));
    return layers;
}

common::Result<platform::gpu::TexturePtr> draw_transition_mix(RenderState& engine, const BusEntries& pgm, const BusEntries& pvw,
                                                    const std::vector<Layer>& pgm_layers,
                                                    const std::vector<Layer>& pvw_layers, float effect_time_sec) {
    const float b = engine.transition_blend;
    engine.transition_mix_active = b > 0.0f && b < 1.0f;
    if (!engine.transition_mix_active) {
        return b >= 1.0f ? engine.pvw_compositor->composite_texture() : engine.pgm_compositor->composite_texture();
    }
    auto has_override = [](const std::vector<Layer>& layers) {
        return std::any_of(layers.begin(), layers.end(),
                           [](const Layer& layer) { return layer.timeline_transition_override.has_value(); });
    };
    if (engine.bus_transition_style != BusTransitionStyle::LayerMove && !has_override(pgm_layers) &&
        !has_override(pvw_layers)) {
        return whole_bus_mix(engine, effect_time_sec);
    }
    const auto layers = per_layer_mix_entries(pgm, pvw, pgm_layers, pvw_layers, b, engine.transition_duration_secs,
                                              engine.bus_transition_style);
    return engine.mix_compositor->composite(layers, effect_time_sec);
}

}  // namespace metal_engine
