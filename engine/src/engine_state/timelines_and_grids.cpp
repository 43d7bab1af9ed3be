#include "engine_state/timelines_and_grids.hpp"

#include <utility>

namespace engine {

TimelinesAndGrids::TimelinesAndGrids(grid::GridRegistry restored_grids) : grids(std::move(restored_grids)) {}

bool TimelinesAndGrids::is_grid_runtime_active(const std::string& grid_id) const {
    return active_grid_runtimes.read()->contains(grid_id);
}

std::uint64_t TimelinesAndGrids::take_timeline_render_job_id() {
    return next_timeline_render_job.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace engine
