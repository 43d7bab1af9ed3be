#include "screen_assembly/main_render_pass.hpp"

#include <array>
#include <mutex>

#include "common/logging.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/engine_state.hpp"
#include "metal_engine/metal_engine.hpp"
#include "screen_assembly/layer_conversion.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "switcher/screen.hpp"

namespace screen_assembly {

namespace {

constexpr auto kSnapshotFailureLogInterval = std::chrono::seconds(2);
constexpr auto kPresentErrorLogInterval = std::chrono::seconds(5);

// LAST_PRESENT_ERROR_LOG: process-wide, because a fault that outlives one
// pass must still cost one line per 5 s.
struct PresentErrorLog {
    std::mutex mutex;
    std::optional<SteadyInstant> last;
};

PresentErrorLog& present_error_log() {
    static PresentErrorLog log;
    return log;
}

struct MainSnapshot {
    const char* key;
    const char* throttle_key;
    const char* message;
};

constexpr std::array<MainSnapshot, 3> kMainSnapshots{{
    {"main:mix", "screen_source:main:mix_snapshot_fail", "[Screen Source] Failed to snapshot main mix texture: "},
    {"main:pgm", "screen_source:main:pgm_snapshot_fail", "[Screen Source] Failed to snapshot main pgm texture: "},
    {"main:pvw", "screen_source:main:pvw_snapshot_fail", "[Screen Source] Failed to snapshot main pvw texture: "},
}};

void snapshot_main_bus(MainRenderInputs& in, const MainSnapshot& bus, const TexturePtr& texture) {
    const std::string key = bus.key;
    if (!should_refresh_mv_only_screen_source_snapshot(key, in.now, in.multiviewer_refresh_interval,
                                                       in.multiviewer_keys, in.other_reader_keys, in.last_refresh)) {
        return;
    }
    if (!texture) return;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> target;
    if (const auto found = in.target_sizes.find(key); found != in.target_sizes.end()) target = found->second;
    auto done = snapshot_texture_for_screen_source(in.renderer, in.copy_lanes, *texture, key, target,
                                                   in.output_region_keys.contains(key), in.screen_source_textures,
                                                   in.bus_snapshots);
    if (done) {
        push_screen_source_snapshot_to_engine(in.renderer, key, in.screen_source_textures);
    } else if (common::should_emit_throttled_log(bus.throttle_key, kSnapshotFailureLogInterval)) {
        std::string line = bus.message;
        line.append(done.error());
        common::log_warn(line);
    }
}

void log_present_error(const std::string& error) {
    PresentErrorLog& log = present_error_log();
    const std::scoped_lock lock(log.mutex);
    if (!take_error_log_slot(log.last, std::chrono::steady_clock::now(), kPresentErrorLogInterval)) return;
    common::log_warn("[Window Present] Error: " + error);
}

}  // namespace

bool take_error_log_slot(std::optional<SteadyInstant>& last, SteadyInstant now,
                         std::chrono::steady_clock::duration interval) {
    if (last && now - *last < interval) return false;
    last = now;
    return true;
}

TextureMap build_main_source_texture_map(const TexturePtr& composite, const TexturePtr& pgm, const TexturePtr& pvw,
                                         const TextureMap& screen_composites, const BlitTextureCache& bus_snapshots,
                                         const BlitTextureCache& screen_source_textures) {
    TextureMap sources{{"main", composite}, {"main:mix", composite}, {"main:pgm", pgm}, {"main:pvw", pvw}};
    for (const auto& [screen_id, texture] : screen_composites) {
        sources.insert_or_assign(screen_id, texture);
        sources.try_emplace(viewport_bus_key(screen_id, kBusPgm), texture);
        sources.try_emplace(viewport_bus_key(screen_id, kBusMix), texture);
    }
    for (const auto* copies : {&bus_snapshots, &screen_source_textures}) {
        for (const auto& [key, texture] : *copies) {
            if (key.find(':') != std::string::npos) sources.try_emplace(key, texture);
        }
    }
    return sources;
}

bool render_main_screen_pass(MainRenderInputs& in) {
    metal_engine::MetalEngine& renderer = in.renderer;
    renderer.set_render_scope(std::string(kMainScreenId));
    // The live loop goes on with the previous picture while the GPU is
    // behind rather than waiting for it; an export needs every frame.
    renderer.set_skip_frames_when_gpu_behind(!in.export_active);
    if (renderer_uses_screen_source_layers(renderer)) {
        renderer_set_screen_source_textures(renderer, in.screen_source_textures);
    }
    bool render_ok = true;
    const std::uint64_t skipped_before = renderer.frames_skipped();
    if (auto rendered = renderer.render_frame(in.now, in.wall_clock_unix_ms); !rendered) {
        render_ok = false;
        if (in.export_active) common::log_warn("[Timeline Render] render_frame failed: " + rendered.error());
    }
    // A frame the GPU was too busy to draw is not counted as rendered, so
    // the frame rate reported stays the rate of pictures drawn.
    if (renderer.frames_skipped() != skipped_before) render_ok = false;
    const TexturePtr composite = renderer.get_composite_texture();
    if (!composite) return render_ok;
    const TexturePtr pgm = renderer_pgm_composite_texture(renderer);
    const TexturePtr pvw = renderer_pvw_composite_texture(renderer);

    const std::array<std::pair<bool, TexturePtr>, 3> wanted{
        {{in.want_mix_snapshot, composite}, {in.want_pgm_snapshot, pgm}, {in.want_pvw_snapshot, pvw}}};
    for (std::size_t i = 0; i < kMainSnapshots.size(); ++i) {
        if (wanted[i].first) snapshot_main_bus(in, kMainSnapshots[i], wanted[i].second);
    }

    TextureMap sources = build_main_source_texture_map(composite, pgm, pvw, in.screen_composites, in.bus_snapshots,
                                                       in.screen_source_textures);
    {
        const auto output_manager = in.state.devices->output_manager.read();
        // Windows on a display would ask the output manager for their
        // picture; it offers no such call yet, so every window shows the
        // composite.
        if (auto presented = renderer.present_to_windows_with_manager(*composite, nullptr); !presented) {
            log_present_error(presented.error());
        }
    }
    // Outputs are fed from the same map once the output manager can take a
    // frame with its named sources; until then only the windows get it.
    return render_ok;
}

ScreenLayerSet build_main_screen_layer_set(engine::EngineState& state, const switcher::Screen& screen,
                                           metal_engine::MetalEngine& renderer, ScreenLayerInputs inputs) {
    std::tie(inputs.width, inputs.height) = *state.compositions.composition_size.read();
    ScreenLayerLists lists = build_metal_layers_for_screen(kMainScreenId, screen, renderer, inputs);
    return {std::move(lists.pgm), std::move(lists.pvw), screen.get_blend_factor(), screen.transition.duration,
            switcher_transition_type_to_metal(screen.transition.transition_type)};
}

void put_screen_layer_set_into_renderer(metal_engine::MetalEngine& renderer, ScreenLayerSet set) {
    renderer.set_layers_dual(std::move(set.pgm), std::move(set.pvw));
    renderer.set_transition_blend(set.blend_factor);
    renderer.set_transition_duration_secs(set.transition_duration);
    renderer.set_bus_transition_style(set.transition_style);
}

}  // namespace screen_assembly
