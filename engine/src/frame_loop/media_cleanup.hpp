#pragma once
// Loaded clips that no screen uses this tick: timeline decoder instances go
// at once, grid decoder instances after a grace period, and every other clip
// is only paused, staying loaded until a request unloads it.
#include <chrono>
#include <map>
#include <set>
#include <string>

namespace engine {

class LoopMedia;

inline constexpr std::string_view kTimelineMediaPrefix = "__tlm_";
inline constexpr std::string_view kGridMediaPrefix = "__grd_";

// Grid decoder instances: those the grid playback loaded, and since when
// each has been unused. Shared with the grid playback, which owns the set.
struct GridMediaMemory {
    std::set<std::string> grid_media_ids;
    std::map<std::string, std::chrono::steady_clock::time_point> grid_media_idle_since;
};

class MediaCleanup {
public:
    explicit MediaCleanup(std::chrono::milliseconds grid_idle_unload_grace);

    void run(LoopMedia& media, const std::set<std::string>& used_video_ids, std::chrono::steady_clock::time_point now);

    GridMediaMemory& grid_media() { return grid_media_; }

private:
    std::chrono::milliseconds grace_;
    GridMediaMemory grid_media_;
    // Grid instances that no grid owns any more. Their idle times are kept
    // here, apart from the grid's own, because the grid's are pruned to the
    // ids it owns every tick: kept there, an orphan's time would start again
    // on every tick and it would never be unloaded.
    std::map<std::string, std::chrono::steady_clock::time_point> orphan_idle_since_;
};

}  // namespace engine
