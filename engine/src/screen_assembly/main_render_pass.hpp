#pragma once
// Once per tick: render the main screen, refresh the main-screen copies that
// other screens show ("main:mix", "main:pgm", "main:pvw"), and hand the
// picture with every named source texture to the output windows and outputs.
// Also the main screen's layer set, for putting it back into the renderer
// after other screens were rendered through it in the same tick.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "metal_engine/layer.hpp"
#include "screen_assembly/async_blit.hpp"
#include "screen_assembly/renderer_access.hpp"
#include "screen_assembly/screen_layers.hpp"
#include "screen_assembly/screen_source_graph.hpp"
#include "screen_assembly/screen_source_snapshots.hpp"

namespace engine {
struct EngineState;
}

namespace screen_assembly {

// Borrowed for one pass; nothing is kept after it.
struct MainRenderInputs {
    metal_engine::MetalEngine& renderer;
    AsyncBlitLanes& copy_lanes;
    BlitTextureCache& screen_source_textures;
    bool export_active = false;
    bool want_mix_snapshot = false;
    // The tick's frame time: the frame is drawn for it and the snapshot
    // schedules count from it.
    SteadyInstant now;
    // The wall clock of the same tick (milliseconds since 1970), which timer
    // layers show.
    std::int64_t wall_clock_unix_ms = 0;
    std::chrono::steady_clock::duration multiviewer_refresh_interval{};
    const ScreenIdSet& multiviewer_keys;
    const ScreenIdSet& other_reader_keys;
    LastRefreshTimes& last_refresh;
    const ScreenIdSet& output_region_keys;
    const ScreenSourceSizeDemand& target_sizes;
    BlitTextureCache& bus_snapshots;
    bool want_pgm_snapshot = false;
    bool want_pvw_snapshot = false;
    const TextureMap& screen_composites;
    engine::EngineState& state;
};

// The render-ok flag: false when the render itself failed or a compositor
// skipped its frame because the GPU was behind. Never fails otherwise;
// every later error is logged (rate-limited) inside.
bool render_main_screen_pass(MainRenderInputs& inputs);

// Live main-screen textures win over every copy; bus snapshots over
// screen-source textures of the same key; only keys with a colon are copied in.
TextureMap build_main_source_texture_map(const TexturePtr& composite, const TexturePtr& pgm, const TexturePtr& pvw,
                                         const TextureMap& screen_composites, const BlitTextureCache& bus_snapshots,
                                         const BlitTextureCache& screen_source_textures);

// True (and `last` set to now) when nothing was logged yet or the last line
// is at least `interval` old.
bool take_error_log_slot(std::optional<SteadyInstant>& last, SteadyInstant now,
                         std::chrono::steady_clock::duration interval);

struct ScreenLayerSet {
    std::vector<metal_engine::Layer> pgm;
    std::vector<metal_engine::Layer> pvw;
    float blend_factor = 0.0f;
    float transition_duration = 0.0f;  // seconds
    metal_engine::BusTransitionStyle transition_style = metal_engine::BusTransitionStyle::Fade;
};

// `inputs.width`/`height` are replaced by the engine's composition size.
ScreenLayerSet build_main_screen_layer_set(engine::EngineState& state, const switcher::Screen& screen,
                                           metal_engine::MetalEngine& renderer, ScreenLayerInputs inputs);
// Lists, blend, duration and style into the renderer.
void put_screen_layer_set_into_renderer(metal_engine::MetalEngine& renderer, ScreenLayerSet set);

}  // namespace screen_assembly
