#pragma once
// Loaded timelines with their playback state, the requests the frame loop
// applies to them, and the offline export jobs.
#include <cstdint>
#include <string>
#include <string_view>

#include "timeline/timeline_document.hpp"

namespace timeline {

struct TimelineRequest {
    enum class Kind { load, play, stop, seek, unload, pause };
    Kind kind = Kind::load;
    std::string timeline_id;
    double position_seconds = 0.0;  // used by seek
    TimelineDocument document;      // used by load: replaces the loaded one of that id
    bool operator==(const TimelineRequest&) const = default;
};

struct TimelineRenderRequest {
    enum class Kind { start, stop };
    Kind kind = Kind::start;
    std::uint64_t job_id = 0;
    std::string timeline_id;
};

struct TimelineRenderJobInfo {
    std::string timeline_id;
    std::string output_path;
    double progress = 0.0;  // 0..1
    bool finished = false;
};

// Loaded timelines and their playback; starts empty. The document model
// that fills it arrives with the timeline files.
class TimelineRegistry {
public:
    TimelineRegistry() = default;
    // The loaded document of that id. Nothing loads documents into the
    // registry yet, so there is none to find.
    const TimelineDocument* timeline_document(std::string_view /*timeline_id*/) const { return nullptr; }
};

}  // namespace timeline
