#pragma once
// Every tick, each rendered screen's program and preview stacks become the
// renderer's two layer lists: ordinary layers one each, timeline and grid
// layers as the clips and slots they play (or their program screen, or a
// placeholder), and multiviewer screens with their tile frames on top.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "screen_assembly/grid_playback.hpp"
#include "metal_engine/layer.hpp"
#include "screen_assembly/multiviewer_overlay.hpp"
#include "screen_assembly/renderer_access.hpp"
#include "screen_assembly/timeline_playback.hpp"

namespace storage {
class StorageManager;
}
namespace switcher {
struct Screen;
struct Switcher;
}

namespace screen_assembly {

// What one tick hands the builder besides the screen; all borrowed.
struct ScreenLayerInputs {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const timeline::TimelineRuntimeEntries* timelines = nullptr;
    const grid::GridRuntimeEntries* grids = nullptr;
    const storage::StorageManager* media_library = nullptr;
    const MultiviewerInputs* multiviewer = nullptr;
    LiveSourceManagers managers;
};

struct ScreenLayerLists {
    std::vector<metal_engine::Layer> pgm;
    std::vector<metal_engine::Layer> pvw;
};

// Never fails; its only side effect is making hidden videos that a switcher
// layer shows visible again.
ScreenLayerLists build_metal_layers_for_screen(std::string_view screen_id, const switcher::Screen& screen,
                                               metal_engine::MetalEngine& renderer, const ScreenLayerInputs& inputs);

// "__tlm_" (timeline clips) or "__grd_" (grid slots).
bool is_engine_managed_video_instance_id(std::string_view video_id);
bool should_skip_engine_managed_hidden_video_layer(const metal_engine::LayerSourceType& source, float opacity_factor);
std::unordered_set<std::string> collect_direct_layer_video_ids(const switcher::Switcher& switcher);
bool is_still_image_media_path(std::string_view path);

}  // namespace screen_assembly
