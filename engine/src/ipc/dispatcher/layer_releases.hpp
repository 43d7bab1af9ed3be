#pragma once
// Internal to the dispatcher: what "layer.remove" may let go of beyond the
// frame loop's request queues. The live-source managers drop a receiver at
// once, and the slots of the grids that are running keep their media and
// documents loaded. Narrow, so the handler reaches no device, and a test can
// watch what it releases.
#include <set>
#include <string>

namespace engine {
struct EngineState;
}

namespace ipc::dispatcher {

// Ids the slots of the running grids use: video instance ids as the slots
// hold them, timeline and grid ids normalised.
struct ActiveGridRuntimeRefs {
    std::set<std::string> video_ids{};
    std::set<std::string> timeline_ids{};
    std::set<std::string> grid_ids{};
};

enum class LiveLayerKind { ndi, syphon, orvane_display };

class LayerReleases {
public:
    virtual ~LayerReleases() = default;
    virtual ActiveGridRuntimeRefs collect_active_grid_runtime_refs() const = 0;
    // The manager of that kind forgets the layer; an absent manager is no error.
    virtual void remove_live_layer(LiveLayerKind kind, const std::string& layer_id) const = 0;
};

// The engine's own: its grid registry and live-source managers.
class EngineLayerReleases final : public LayerReleases {
public:
    explicit EngineLayerReleases(engine::EngineState& state) : state_(state) {}
    ActiveGridRuntimeRefs collect_active_grid_runtime_refs() const override;
    void remove_live_layer(LiveLayerKind kind, const std::string& layer_id) const override;

private:
    engine::EngineState& state_;
};

}  // namespace ipc::dispatcher
