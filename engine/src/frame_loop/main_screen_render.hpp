#pragma once
// The main screen of every tick: its program and preview layer lists handed
// to the renderer with the transition, a configured size change followed,
// the render with its presentation to windows, the frame time, and the ids
// of the shared surfaces published for other programs.
#include <chrono>
#include <memory>

#include "config/startup_switches.hpp"
#include "frame_loop/surfaces_file.hpp"
#include "screen_assembly/async_blit.hpp"

namespace metal_engine {
class MetalEngine;
}

namespace engine {

struct EngineState;

// Which of the main screen's buses other consumers need this tick.
struct MainBusDemand {
    bool mix = false;
    bool pgm = false;
    bool pvw = false;
    bool operator==(const MainBusDemand&) const = default;
};

// With the setting off every bus is demanded; otherwise the screens that show
// "main" as a source, the viewport states and the pending captures decide.
MainBusDemand collect_main_bus_demand(const EngineState& state, bool on_demand);

// Preview size sent with "composition_size_changed": at most 1280 wide, same aspect.
std::pair<std::uint32_t, std::uint32_t> composition_preview_size(std::uint32_t width, std::uint32_t height);

class MainScreenRender {
public:
    // `on_demand_snapshots`: the start-up's main_screen_source_snapshots_on_demand.
    explicit MainScreenRender(SharedSurfaceFileWriter surfaces_file,
                              bool on_demand_snapshots = StartupSwitches{}.main_screen_source_snapshots_on_demand);
    ~MainScreenRender();

    // Layer lists and transition into the renderer, then a size change.
    void prepare(EngineState& state, metal_engine::MetalEngine& renderer);
    // True when the frame rendered. The frame is drawn for `tick_start`, and
    // the time since it is recorded as the frame time either way.
    bool render(EngineState& state, metal_engine::MetalEngine& renderer, screen_assembly::AsyncBlitLanes& copy_lanes,
                std::chrono::steady_clock::time_point tick_start);
    void publish_shared_surfaces(EngineState& state, metal_engine::MetalEngine& renderer);
    // The bus copies of this tick that other screens and captures read, by "{screen}:{bus}".
    const screen_assembly::BlitTextureCache& screen_source_textures() const;

private:
    struct Caches;
    std::unique_ptr<Caches> caches_;
    SharedSurfaceFileWriter surfaces_file_;
    bool on_demand_;
};

}  // namespace engine
