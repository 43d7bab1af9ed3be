#include "frame_loop/media_cleanup.hpp"

#include <string>
#include <vector>

#include "common/logging.hpp"
#include "frame_loop/loop_media.hpp"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

std::string whole_ms(Clock::duration elapsed) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

MediaCleanup::MediaCleanup(std::chrono::milliseconds grid_idle_unload_grace) : grace_(grid_idle_unload_grace) {}

void MediaCleanup::run(LoopMedia& media, const std::set<std::string>& used_video_ids, Clock::time_point now) {
    const std::vector<std::string> loaded = media.loaded_video_ids();
    const std::set<std::string> loaded_set(loaded.begin(), loaded.end());
    auto& owned = grid_media_.grid_media_ids;
    auto& idle_since = grid_media_.grid_media_idle_since;
    for (const std::string& id : loaded) {
        if (used_video_ids.contains(id)) {
            idle_since.erase(id);
            orphan_idle_since_.erase(id);
            continue;
        }
        if (id.starts_with(kTimelineMediaPrefix)) {
            media.unload_video(id);
            continue;
        }
        if (id.starts_with(kGridMediaPrefix) && !owned.contains(id)) {
            const Clock::time_point since = orphan_idle_since_.try_emplace(id, now).first->second;
            if (now - since >= grace_) {
                common::log_debug("[Grid Cleanup] Unloading orphaned grid media '" + id + "' after " +
                                  whole_ms(now - since) + "ms grace");
                media.unload_video(id);
                orphan_idle_since_.erase(id);
            }
            continue;
        }
        if (owned.contains(id)) {
            const auto idle = idle_since.find(id);
            if (idle != idle_since.end() && now - idle->second >= grace_) {
                common::log_debug("[Grid Cleanup] Unloading inactive grid media '" + id + "' after " +
                                  whole_ms(now - idle->second) + "ms idle");
                media.unload_video(id);
                owned.erase(id);
                idle_since.erase(idle);
                continue;
            }
            idle_since.try_emplace(id, now);
        }
        // A clip without information counts as playing.
        const auto info = media.get_video_info(id);
        if (!info || info->playing) {
            common::log_debug("[Video Cleanup] Stopping unused video: " + id);
            media.pause_video(id);
        }
    }
    std::erase_if(owned, [&](const std::string& id) { return !loaded_set.contains(id); });
    std::erase_if(idle_since, [&](const auto& entry) { return !owned.contains(entry.first); });
    // An orphan keeps its time only while it is still loaded and still nobody's.
    std::erase_if(orphan_idle_since_, [&](const auto& entry) {
        return !loaded_set.contains(entry.first) || owned.contains(entry.first);
    });
}

}  // namespace engine
