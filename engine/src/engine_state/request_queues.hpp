#pragma once
// The queues through which commands hand work to the frame loop. Queues for
// device-backed sources and outputs are held with the devices.
#include <string>
#include <tuple>
#include <vector>

#include "engine_state/locked.hpp"
#include "engine_state/requests.hpp"
#include "grid/grid_registry.hpp"
#include "timeline/timeline_registry.hpp"

namespace engine {

struct RequestQueues {
    RequestQueue<VideoRequest> video_requests{"video"};
    RequestQueue<ImageRequest> image_requests{"image"};
    RequestQueue<timeline::TimelineRequest> timeline_requests{"timeline"};
    RequestQueue<grid::GridRequest> grid_requests{"grid"};
    RequestQueue<timeline::TimelineRenderRequest> timeline_render_requests{"timeline render"};
    RequestQueue<TextGeneratorRequest> text_generator_requests{"text generator"};
    RequestQueue<CaptureRequest> capture_requests{"capture"};
    RequestQueue<SwitcherRequest> switcher_requests{"switcher"};
    RequestQueue<ShaderRequest> shader_requests{"shader"};
    RequestQueue<TouchRequest> touch_requests{"TouchEngine"};
    // (screen id, bus "pgm"/"pvw", output file path)
    Locked<std::vector<std::tuple<std::string, std::string, std::string>>> pending_snapshot_captures;
};

}  // namespace engine
