#include "metal_engine/fade_outs.hpp"

#include <algorithm>
#include "common/concat.hpp"

#include "common/logging.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_state.hpp"

namespace metal_engine {
namespace {

using common::concat;
using common::Fixed;

void store_snapshot(RenderState& engine, const Layer& layer, const std::string& fade_key) {
    const auto* stream = std::get_if<sources::OrvaneDisplay>(&layer.source);
    if (stream == nullptr) return;
    if (auto planes = engine.orvane_display_nv12_textures.find(stream->layer_id);
        planes != engine.orvane_display_nv12_textures.end()) {
        engine.fadeout_snapshots[fade_key] = fadeout_snapshot::Nv12{planes->second.y, planes->second.cbcr};
    } else if (auto texture = engine.orvane_display_textures.find(stream->layer_id);
               texture != engine.orvane_display_textures.end()) {
        engine.fadeout_snapshots[fade_key] = fadeout_snapshot::Rgb{texture->second};
    }
}

}  // namespace

LayerTimelineSettings timeline_settings_of(const Layer& layer) {
    return {layer.timeline_enabled,  layer.timeline_loop_mode, layer.timeline_trigger_on_take,
            layer.timeline_pre_fade, layer.timeline_fade_in,   layer.timeline_hold,
            layer.timeline_fade_out_wait, layer.timeline_fade_out};
}

void trigger_fadeout_on_take(RenderState& engine, std::vector<std::pair<Layer, std::string>> layers,
                             std::chrono::steady_clock::time_point now) {
    for (auto& [layer, key] : layers) {
        const std::string outgoing = old_pgm_timeline_key(key);
        if (auto node = engine.layer_timelines.extract(key)) {
            node.key() = outgoing;
            engine.layer_timelines.insert_or_assign(outgoing, std::move(node.mapped()));
        }
        auto [it, created] = engine.layer_timelines.try_emplace(outgoing, LayerTimeline::make(timeline_settings_of(layer)));
        const float alpha = created ? 1.0f : it->second.calculate_alpha(now);
        if (!layer.timeline_enabled || !(layer.timeline_fade_out > 0.0f)) continue;
        it->second.start_fadeout(alpha, now);
        const std::string fade_key = "fadeout:" + scope_from_timeline_key(key) + ":" + layer.id;
        store_snapshot(engine, layer, fade_key);
        common::log_info(concat("[TAKE Fade-Out] Layer ", layer.id, " renamed timeline ", key, " -> ", outgoing,
                                " and will fade out over ", Fixed{layer.timeline_fade_out, 2}, "s from opacity ",
                                Fixed{alpha, 2}));
        engine.fadeout_layers.insert_or_assign(fade_key, FadeoutEntry{std::move(layer), outgoing});
    }
}

void trigger_layer_fadeout_snapshot(RenderState& engine, const std::string& scope, const std::string& bus,
                                    const Layer& layer, float duration, std::chrono::steady_clock::time_point now) {
    const float d = std::clamp(duration, 0.01f, 10.0f);
    if (!(layer.opacity > 0.0f) || !(d > 0.0f)) return;
    const std::uint64_t sequence = ++engine.pdf_fade_sequence;
    const std::string timeline_key = concat(scope, ":", bus, ":pdf_fade:", layer.id, ":", sequence);
    const std::string fade_key = concat("fadeout:", scope, ":", layer.id, ":", sequence);
    auto timeline = LayerTimeline::make({true, "once", false, 0.0f, 0.0f, 0.0f, 0.0f, d});
    timeline.start_fadeout(1.0f, now);
    engine.layer_timelines.insert_or_assign(timeline_key, std::move(timeline));
    store_snapshot(engine, layer, fade_key);
    engine.fadeout_layers.insert_or_assign(fade_key, FadeoutEntry{layer, timeline_key});
    common::log_info(concat("[PDF Fade] Layer ", layer.id, " in ", scope, ":", bus, " fading out over ", Fixed{d, 2}, "s"));
}

FadeoutMediaRefs get_active_fadeout_media_refs(const RenderState& engine) {
    FadeoutMediaRefs refs;
    for (const auto& [key, entry] : engine.fadeout_layers) {
        std::visit(
            [&](const auto& source) {
                using T = std::decay_t<decltype(source)>;
                if constexpr (std::is_same_v<T, sources::Video>) refs[0].insert(source.video_id);
                else if constexpr (std::is_same_v<T, sources::Image>) refs[1].insert(source.image_id);
                else if constexpr (std::is_same_v<T, sources::Capture>) refs[2].insert(source.capture_id);
                else if constexpr (std::is_same_v<T, sources::AirPlay>) refs[3].insert(source.airplay_id);
                else if constexpr (std::is_same_v<T, sources::Ndi>) refs[4].insert(source.layer_id);
                else if constexpr (std::is_same_v<T, sources::Syphon>) refs[5].insert(source.layer_id);
                else if constexpr (std::is_same_v<T, sources::OrvaneDisplay>) refs[6].insert(source.layer_id);
                else if constexpr (std::is_same_v<T, sources::Shader>) refs[7].insert(source.shader_id);
                else if constexpr (std::is_same_v<T, sources::Touch>) refs[8].insert(source.tox_id);
            },
            entry.layer.source);
    }
    return refs;
}

std::vector<FadingOutItem> select_fading_out(const RenderState& engine) {
    const std::string prefix = "fadeout:" + engine.render_scope + ":";
    std::vector<FadingOutItem> items;
    for (const auto& [key, entry] : engine.fadeout_layers) {
        if (key.starts_with(prefix)) items.push_back({key, &entry});
    }
    std::stable_sort(items.begin(), items.end(), [](const FadingOutItem& a, const FadingOutItem& b) {
        return a.entry->layer.z_order < b.entry->layer.z_order;
    });
    return items;
}

void complete_fadeouts(RenderState& engine, const std::vector<std::string>& completed) {
    for (const auto& key : completed) {
        const auto entry = engine.fadeout_layers.find(key);
        if (entry == engine.fadeout_layers.end()) continue;
        // Nothing else reads the fade's timeline once its copy is gone.
        engine.layer_timelines.erase(entry->second.timeline_key);
        engine.fadeout_layers.erase(entry);
        engine.fadeout_snapshots.erase(key);
        common::log_info("[Fade-Out Complete] Removed layer: " + key);
    }
}

void expire_finished_fadeouts(RenderState& engine, std::chrono::steady_clock::time_point now) {
    std::vector<std::string> finished;
    for (const auto& [key, entry] : engine.fadeout_layers) {
        auto timeline = engine.layer_timelines.find(entry.timeline_key);
        // Without its timeline a copy would stay invisible for ever.
        if (timeline == engine.layer_timelines.end()) {
            finished.push_back(key);
            continue;
        }
        timeline->second.calculate_alpha(now);
        if (timeline->second.state == LayerTimelineState::Finished) finished.push_back(key);
    }
    complete_fadeouts(engine, finished);
}

std::array<std::set<std::string>, 9> MetalEngine::get_active_fadeout_media_refs() const {
    return metal_engine::get_active_fadeout_media_refs(render_state(*this));
}

}  // namespace metal_engine
