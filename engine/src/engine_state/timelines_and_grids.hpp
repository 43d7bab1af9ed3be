#pragma once
// The timeline and grid documents, which of them run, and the timeline
// export jobs.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine_state/keyed.hpp"
#include "engine_state/locked.hpp"
#include "grid/grid_registry.hpp"
#include "timeline/timeline_registry.hpp"

namespace engine {

struct TimelinesAndGrids {
    explicit TimelinesAndGrids(grid::GridRegistry restored_grids);

    bool is_grid_runtime_active(const std::string& grid_id) const;
    // The export job number: the current counter value, then the counter moves on.
    std::uint64_t take_timeline_render_job_id();

    Locked<timeline::TimelineRegistry> timelines;
    Locked<grid::GridRegistry> grids;
    Locked<Set> active_grid_runtimes;
    Locked<grid::GridProgramScreenLookupCache> grid_program_screen_lookup;
    Locked<Set> active_timeline_runtimes;
    // Key → expiry in Unix milliseconds.
    Locked<Map<std::uint64_t>> timeline_curve_overrides;
    Locked<std::unordered_map<std::uint64_t, timeline::TimelineRenderJobInfo>> timeline_render_jobs;
    // Each export takes the current value (fetch-and-add), so numbers start at 1.
    std::atomic<std::uint64_t> next_timeline_render_job{1};
};

}  // namespace engine
