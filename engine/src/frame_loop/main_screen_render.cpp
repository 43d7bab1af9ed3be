#include "frame_loop/main_screen_render.hpp"

#include <cstdlib>
#include <limits>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/engine_state.hpp"
#include "engine_state/state_helpers.hpp"
#include "ipc/protocol/ipc_event.hpp"
#include "metal_engine/metal_engine.hpp"
#include "screen_assembly/main_render_pass.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "screen_assembly/screen_source_graph.hpp"

namespace engine {

namespace {

constexpr std::uint32_t kMaxPreviewWidth = 1280;

void demand_bus(MainBusDemand& demand, std::string_view screen, std::string_view bus) {
    if (!common::ascii_equals_ignore_case(screen, screen_assembly::kMainScreenId)) {
        return;
    }
    const std::string_view normalized = screen_assembly::normalize_screen_source_bus(bus);
    if (normalized == screen_assembly::kBusMix) {
        demand.mix = true;
    } else if (normalized == screen_assembly::kBusPvw) {
        demand.pvw = true;
    } else {
        demand.pgm = true;
    }
}

// The wall clock the timer layers of this tick show, in the renderer's range.
std::int64_t wall_clock_unix_ms() {
    const UnixMillis now = timer_now_unix_ms();
    constexpr auto kLimit = static_cast<UnixMillis>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(now < kLimit ? now : kLimit);
}

}  // namespace

MainBusDemand collect_main_bus_demand(const EngineState& state, bool on_demand) {
    if (!on_demand) {
        return {true, true, true};
    }
    MainBusDemand demand;
    {
        const auto switcher = state.switching.switcher.read();
        const auto by_screen = screen_assembly::collect_switcher_screen_source_bus_demand(*switcher);
        if (const auto main = by_screen.find(std::string(screen_assembly::kMainScreenId)); main != by_screen.end()) {
            demand.mix = demand.mix || main->second.contains("mix");
            demand.pgm = demand.pgm || main->second.contains("pgm");
            demand.pvw = demand.pvw || main->second.contains("pvw");
        }
    }
    {
        const auto viewports = state.switching.viewport_effect_state.read();
        for (const auto& [key, effects] : *viewports) {
            const auto colon = key.find(':');
            if (colon != std::string::npos) {
                demand_bus(demand, std::string_view(key).substr(0, colon), std::string_view(key).substr(colon + 1));
            }
        }
    }
    {
        const auto captures = state.requests.pending_snapshot_captures.read();
        for (const auto& [screen, bus, path] : *captures) {
            demand_bus(demand, screen, bus);
        }
    }
    return demand;
}

std::pair<std::uint32_t, std::uint32_t> composition_preview_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t preview_width = std::min(width, kMaxPreviewWidth);
    if (width == 0) {
        return {0, 0};
    }
    const float preview_height = static_cast<float>(preview_width) * static_cast<float>(height) / static_cast<float>(width);
    return {preview_width, static_cast<std::uint32_t>(preview_height)};
}

// Kept for the loop's life: the copies other screens and outputs read.
struct MainScreenRender::Caches {
    screen_assembly::BlitTextureCache screen_source_textures;
    screen_assembly::BlitTextureCache bus_snapshots;
    screen_assembly::LastRefreshTimes last_refresh;
    screen_assembly::TextureMap screen_composites;
};

MainScreenRender::MainScreenRender(SharedSurfaceFileWriter surfaces_file, bool on_demand_snapshots)
    : caches_(std::make_unique<Caches>()), surfaces_file_(std::move(surfaces_file)), on_demand_(on_demand_snapshots) {}

MainScreenRender::~MainScreenRender() = default;

void MainScreenRender::prepare(EngineState& state, metal_engine::MetalEngine& renderer) {
    {
        const auto switcher = state.switching.switcher.read();
        if (const switcher::Screen* main = switcher->get_screen(screen_assembly::kMainScreenId)) {
            screen_assembly::ScreenLayerInputs inputs;
            inputs.media_library = state.media.storage.get();
            inputs.managers = {state.devices->ndi_manager, state.devices->syphon_manager, state.devices->desktop_capture_manager,
                               state.devices->orvane_display_manager};
            screen_assembly::put_screen_layer_set_into_renderer(
                renderer, screen_assembly::build_main_screen_layer_set(state, *main, renderer, inputs));
        } else {
            // The transition style and duration keep their last values.
            renderer.set_layers_dual({}, {});
            renderer.set_transition_blend(0.0f);
        }
    }

    const auto [width, height] = *state.compositions.composition_size.read();
    if (renderer.composition_size() == std::pair{width, height}) {
        return;
    }
    if (auto resized = renderer.resize(width, height); !resized) {
        if (common::should_emit_throttled_log("frame_loop:main_resize_failed", std::chrono::seconds(2))) {
            std::string line = "[Metal Render] Failed to resize composition to ";
            line += std::to_string(width);
            line += 'x';
            line += std::to_string(height);
            line += ": ";
            line += resized.error();
            common::log_warn(line);
        }
        return;
    }
    const auto [preview_width, preview_height] = composition_preview_size(width, height);
    state.status.event_tx.send(ipc::IpcEvent{ipc::CompositionSizeChangedEvent{
        std::string(screen_assembly::kMainScreenId), width, height, preview_width, preview_height}});
    std::string line = "[Metal Render] Composition size changed to ";
    line += std::to_string(width);
    line += 'x';
    line += std::to_string(height);
    line += ", preview: ";
    line += std::to_string(preview_width);
    line += 'x';
    line += std::to_string(preview_height);
    common::log_info(line);
}

bool MainScreenRender::render(EngineState& state, metal_engine::MetalEngine& renderer,
                              screen_assembly::AsyncBlitLanes& copy_lanes,
                              std::chrono::steady_clock::time_point tick_start) {
    const MainBusDemand demand = collect_main_bus_demand(state, on_demand_);
    const screen_assembly::ScreenIdSet no_keys;
    const screen_assembly::ScreenSourceSizeDemand no_sizes;
    screen_assembly::MainRenderInputs inputs{renderer,
                                             copy_lanes,
                                             caches_->screen_source_textures,
                                             false,
                                             demand.mix,
                                             tick_start,
                                             wall_clock_unix_ms(),
                                             {},
                                             no_keys,
                                             no_keys,
                                             caches_->last_refresh,
                                             no_keys,
                                             no_sizes,
                                             caches_->bus_snapshots,
                                             demand.pgm,
                                             demand.pvw,
                                             caches_->screen_composites,
                                             state};
    bool rendered = false;
    try {
        rendered = screen_assembly::render_main_screen_pass(inputs);
    } catch (const std::exception& error) {
        // A failing layer or window costs this frame, never the loop.
        if (common::should_emit_throttled_log("frame_loop:main_render_exception", std::chrono::seconds(2))) {
            std::string line = "[Metal Render] Main render failed: ";
            line += error.what();
            common::log_warn(line);
        }
    }
    state.status.telemetry.write()->record_frame(std::chrono::steady_clock::now() - tick_start);
    return rendered;
}

const screen_assembly::BlitTextureCache& MainScreenRender::screen_source_textures() const {
    return caches_->screen_source_textures;
}

void MainScreenRender::publish_shared_surfaces(EngineState& state, metal_engine::MetalEngine& renderer) {
    const auto [width, height] = *state.compositions.composition_size.read();
    const auto ids = renderer.shared_surface_ids();
    if (!ids.pgm || !ids.pvw) {
        return;
    }
    surfaces_file_.publish({*ids.pgm, *ids.pvw, width, height}, std::chrono::steady_clock::now());
}

}  // namespace engine
