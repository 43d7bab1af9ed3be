#include "screen_assembly/screen_layers.hpp"

#include <algorithm>
#include <limits>

#include "common/text.hpp"
#include "grid/runtime_ids.hpp"
#include "screen_assembly/layer_conversion.hpp"
#include "switcher/switcher.hpp"
#include "timeline/runtime_ids.hpp"

namespace screen_assembly {

namespace {

namespace src = compositor::source_kinds;

const metal_engine::sources::Solid kTransparent{{0.0f, 0.0f, 0.0f, 0.0f}};

std::int32_t saturating_add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// A timeline clip that plays a grid: what the grid's slots inherit.
struct OuterClip {
    std::string instance_key;
    std::int32_t z_base = 0;
    timeline::TimelineLayerOverrides overrides;
};

// One switcher layer being expanded on one bus.
struct Expansion {
    std::string_view screen_id;
    std::string_view bus;
    const switcher::Layer& layer;
    const metal_engine::Layer& container;
    bool compose = true;
    bool keep_blend = false;
};

class StackBuilder {
public:
    StackBuilder(std::string_view screen_id, metal_engine::MetalEngine& renderer, const ScreenLayerInputs& inputs)
        : screen_id_(screen_id), renderer_(renderer), inputs_(inputs) {}

    std::vector<metal_engine::Layer> build(const std::vector<switcher::Layer>& stack, std::string_view bus) {
        std::vector<const switcher::Layer*> ordered;
        ordered.reserve(stack.size());
        for (const auto& layer : stack) ordered.push_back(&layer);
        std::ranges::stable_sort(ordered, {}, [](const switcher::Layer* layer) { return layer->z_order; });

        std::vector<metal_engine::Layer> out;
        for (const switcher::Layer* layer : ordered) {
            reveal_shown_video(*layer);
            const metal_engine::Layer container = convert_switcher_layer_to_metal(*layer, renderer_);
            const bool timeline_preview = timeline::is_timeline_preview_screen_id(screen_id_);
            const bool names_mask = layer->cut_fill_mask_layer_id && !layer->cut_fill_mask_layer_id->empty();
            const Expansion expansion{screen_id_, bus, *layer, container, !timeline_preview,
                                      !timeline_preview && (layer->blend_mode != switcher::BlendMode::normal || names_mask)};
            const auto* timeline_source = layer->source.get_if<src::Timeline>();
            if (timeline_source == nullptr) {
                out.push_back(container);
            } else {
                expand_timeline(expansion, timeline_source->timeline_id, out);
            }
        }
        return out;
    }

private:
    // A hidden video that a switcher layer shows is made visible again,
    // unless it is a "clear"-mode video that has stopped.
    void reveal_shown_video(const switcher::Layer& layer) {
        const auto* video = layer.source.get_if<src::Video>();
        if (video == nullptr || is_engine_managed_video_instance_id(video->video_id)) return;
        const auto info = renderer_video_info(renderer_, video->video_id);
        if (!info || info->video_opacity > 0.01f) return;
        if (info->playback_mode == compositor::PlaybackMode::Clear && !info->is_playing) return;
        renderer_set_video_visibility(renderer_, video->video_id, true);
    }

    const grid::GridRuntimeEntry* grid_entry(const std::optional<std::string>& key) const {
        if (!key || inputs_.grids == nullptr) return nullptr;
        const auto found = inputs_.grids->find(*key);
        return found != inputs_.grids->end() && !found->second.layers.empty() ? &found->second : nullptr;
    }

    const timeline::TimelineRuntimeEntry* timeline_entry(const std::string& key) const {
        if (inputs_.timelines == nullptr) return nullptr;
        const auto found = inputs_.timelines->find(key);
        return found != inputs_.timelines->end() ? &found->second : nullptr;
    }

    void expand_timeline(const Expansion& e, std::string_view reference, std::vector<metal_engine::Layer>& out) {
        metal_engine::Layer c = e.container;
        if (auto program = timeline::timeline_program_screen_source_for_timeline(reference, screen_id_)) {
            c.source = std::move(*program);
            out.push_back(std::move(c));
            return;
        }
        if (auto grid_id = timeline::timeline_ref_grid_runtime_id(reference)) {
            if (auto program = grid::grid_program_screen_source_for_grid(*grid_id, screen_id_)) {
                c.source = std::move(*program);
                out.push_back(std::move(c));
                return;
            }
            if (const auto* entry = grid_entry(grid::grid_runtime_layer_key(e.screen_id, e.bus, e.layer.id, *grid_id))) {
                expand_grid(e, *entry, std::nullopt, out);
                return;
            }
            // The container keeps its place and id while the grid has nothing to show.
            c.source = kTransparent;
            c.opacity = 0.0f;
            out.push_back(std::move(c));
            return;
        }
        const auto key = timeline::timeline_runtime_layer_key(e.screen_id, e.bus, e.layer.id, reference);
        if (!key) {
            out.push_back(std::move(c));
            return;
        }
        const timeline::TimelineRuntimeEntry* entry = timeline_entry(*key);
        if (entry != nullptr) {
            const auto active = timeline::timeline_entry_active_sources(*entry);
            if (!active.empty()) {
                for (std::size_t i = 0; i < active.size(); ++i) expand_clip(e, *entry, *active[i], i, out);
                return;
            }
        }
        float factor = 1.0f;
        auto [source, overrides] = timeline::timeline_source_to_metal(*key, screen_id_, *timelines_or_empty(), renderer_,
                                                                      inputs_.media_library, factor);
        c.source = std::move(source);
        c.opacity = e.layer.opacity * factor;
        if (overrides) {
            timeline::apply_timeline_layer_overrides(c, *overrides, e.compose, e.keep_blend);
            if (entry != nullptr) {
                c.cut_fill_mask_layer_id =
                    timeline::timeline_cut_fill_mask_runtime_layer_id(e.layer.id, entry->active_sources, c.cut_fill_mask_layer_id);
            }
        }
        out.push_back(std::move(c));
    }

    void expand_clip(const Expansion& e, const timeline::TimelineRuntimeEntry& entry,
                     const timeline::TimelineResolvedSource& clip, std::size_t index,
                     std::vector<metal_engine::Layer>& out) {
        if (const auto* nested = clip.source.get_if<src::Timeline>()) {
            const auto grid_id = timeline::timeline_ref_grid_runtime_id(nested->timeline_id);
            if (grid_id && !grid::grid_program_screen_source_for_grid(*grid_id, screen_id_)) {
                const auto container_id = timeline::timeline_grid_source_container_layer_id(e.layer.id, clip);
                if (const auto* grid = grid_entry(grid::grid_runtime_layer_key(e.screen_id, e.bus, container_id, *grid_id))) {
                    // Each clip's slots get their own band of 1000 z values.
                    const auto capped_index = static_cast<std::int64_t>(std::min<std::size_t>(index, 1u << 22));
                    const OuterClip outer{timeline::timeline_source_instance_key(clip),
                                          saturating_add(capped_index * 1000, 0),
                                          timeline::timeline_layer_overrides_for_source(clip, renderer_)};
                    expand_grid(e, *grid, outer, out);
                    return;
                }
            }
        }
        float factor = 1.0f;
        auto [source, overrides] = timeline::timeline_resolved_source_to_metal(
            entry.runtime_key, clip, screen_id_, renderer_, inputs_.media_library, factor, false);
        metal_engine::Layer n = e.container;
        if (index > 0) n.id = e.layer.id + "::" + timeline::timeline_source_instance_key(clip);
        n.source = std::move(source);
        n.opacity = e.layer.opacity * factor;
        if (overrides) {
            timeline::apply_timeline_layer_overrides(n, *overrides, e.compose, e.keep_blend);
            n.cut_fill_mask_layer_id =
                timeline::timeline_cut_fill_mask_runtime_layer_id(e.layer.id, entry.active_sources, n.cut_fill_mask_layer_id);
        }
        out.push_back(std::move(n));
    }

    void expand_grid(const Expansion& e, const grid::GridRuntimeEntry& entry, const std::optional<OuterClip>& outer,
                     std::vector<metal_engine::Layer>& out) {
        const std::string_view own_screen = common::trim_unicode_whitespace(screen_id_);
        for (const grid::GridResolvedLayer& slot : entry.layers) {
            if (const auto* shown = slot.source.get_if<src::Screen>();
                shown != nullptr &&
                common::ascii_equals_ignore_case(common::trim_unicode_whitespace(shown->source_screen_id), own_screen)) {
                continue;  // a slot never shows the screen it is drawn on
            }
            const auto mask = grid::grid_cut_fill_mask_runtime_layer_id(e.layer.id, entry.grid_id, entry.layers,
                                                                        slot.layer_id, slot.cut_fill_mask_layer_id);
            std::string id = e.layer.id;
            id.append("::");
            if (outer) id.append(outer->instance_key).append("::");
            id.append(entry.grid_id).append("::").append(slot.layer_id).append("::").append(slot.slot_id);
            std::int32_t z = saturating_add(e.layer.z_order, slot.z_order);
            if (outer) z = saturating_add(saturating_add(outer->z_base, e.layer.z_order), slot.z_order);

            const auto take_blend_from_slot = [&](metal_engine::Layer& layer) {
                layer.blend_mode = switcher_blend_mode_to_metal(slot.blend_mode);
                layer.cut_fill_mask_layer_id =
                    slot.blend_mode == switcher::BlendMode::cut_fill ? mask : std::optional<std::string>();
            };

            metal_engine::Layer n = e.container;
            n.id = std::move(id);
            n.z_order = z;
            const auto* nested = slot.source.get_if<src::Timeline>();
            auto program = nested != nullptr
                               ? timeline::timeline_program_screen_source_for_timeline(nested->timeline_id, screen_id_)
                               : std::nullopt;
            if (program) {
                const auto slot_overrides = grid::grid_layer_overrides_for_resolved(slot, renderer_);
                n.source = std::move(*program);
                n.opacity = e.layer.opacity;
                timeline::apply_timeline_layer_overrides(n, slot_overrides, e.compose, e.keep_blend);
                clear_framing_aspect_when_unset(n, slot_overrides);
                if (outer) {
                    timeline::apply_timeline_layer_overrides_preserving_effects_when_neutral(n, outer->overrides,
                                                                                             e.compose, e.keep_blend);
                }
                take_blend_from_slot(n);
            } else {
                float factor = 1.0f;
                auto [source, overrides] = grid::grid_resolved_source_to_metal(entry.grid_id, slot, renderer_, factor, false);
                if (should_skip_engine_managed_hidden_video_layer(source, factor)) continue;
                n.source = std::move(source);
                n.opacity = e.layer.opacity * factor;
                if (overrides) timeline::apply_timeline_layer_overrides(n, *overrides, e.compose, e.keep_blend);
                if (!e.keep_blend) take_blend_from_slot(n);
                if (outer) {
                    timeline::apply_timeline_layer_overrides_preserving_effects_when_neutral(n, outer->overrides,
                                                                                             e.compose, e.keep_blend);
                }
            }
            out.push_back(std::move(n));
        }
    }

    const timeline::TimelineRuntimeEntries* timelines_or_empty() const {
        static const timeline::TimelineRuntimeEntries kNone;
        return inputs_.timelines != nullptr ? inputs_.timelines : &kNone;
    }

    std::string_view screen_id_;
    metal_engine::MetalEngine& renderer_;
    const ScreenLayerInputs& inputs_;
};

}  // namespace

ScreenLayerLists build_metal_layers_for_screen(std::string_view screen_id, const switcher::Screen& screen,
                                               metal_engine::MetalEngine& renderer, const ScreenLayerInputs& inputs) {
    StackBuilder builder(screen_id, renderer, inputs);
    ScreenLayerLists lists;
    lists.pgm = builder.build(screen.pgm.layers, "pgm");
    lists.pvw = builder.build(screen.pvw.layers, "pvw");
    static const MultiviewerInputs kNoMultiviewerInputs;
    append_multiviewer_overlay_layers(screen_id, screen, inputs.width, inputs.height, renderer,
                                      inputs.multiviewer != nullptr ? *inputs.multiviewer : kNoMultiviewerInputs,
                                      inputs.managers, lists.pgm);
    return lists;
}

bool is_engine_managed_video_instance_id(std::string_view video_id) {
    return video_id.starts_with("__tlm_") || video_id.starts_with("__grd_");
}

bool should_skip_engine_managed_hidden_video_layer(const metal_engine::LayerSourceType& source, float opacity_factor) {
    const auto* video = std::get_if<metal_engine::sources::Video>(&source);
    return video != nullptr && is_engine_managed_video_instance_id(video->video_id) && opacity_factor <= 0.01f;
}

std::unordered_set<std::string> collect_direct_layer_video_ids(const switcher::Switcher& switcher) {
    std::unordered_set<std::string> ids;
    for (const std::string& id : switcher.list_screens()) {
        const switcher::Screen* screen = switcher.get_screen(id);
        if (screen == nullptr) continue;
        for (const auto* stack : {&screen->pgm, &screen->pvw}) {
            for (const auto& layer : stack->layers) {
                if (const auto* video = layer.source.get_if<src::Video>()) ids.insert(video->video_id);
            }
        }
    }
    return ids;
}

bool is_still_image_media_path(std::string_view path) {
    const std::string lower = common::ascii_lowercase(path);
    return std::ranges::any_of(std::initializer_list<std::string_view>{".jpg", ".jpeg", ".png", ".gif", ".bmp",
                                                                       ".tiff", ".tif", ".webp", ".pdf"},
                               [&lower](std::string_view extension) { return lower.ends_with(extension); });
}

}  // namespace screen_assembly
