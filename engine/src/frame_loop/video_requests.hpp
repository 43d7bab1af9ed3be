#pragma once
// The video requests of a tick, taken twice: the early drain applies nearly
// everything queued since the last tick, the late drain what producers added
// while the tick ran and the loads handed back while their codec probe runs.
// A load waits for its file's probe; loads of one path share one probe.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frame_loop/codec_probe.hpp"
#include "frame_loop/loop_media.hpp"
#include "engine_state/requests.hpp"

namespace metal_engine {
class MetalEngine;
}

namespace engine {

struct EngineState;

class VideoRequestStage {
public:
    // Still pictures go to `renderer`'s decode workers; without one (tests
    // of the requests alone) their loads fail.
    VideoRequestStage(LoopMedia& media, std::unique_ptr<CodecProbePool> probes,
                      metal_engine::MetalEngine* renderer = nullptr);

    // `now`: the tick's instant, from which the restarts armed here count.
    void early_drain(EngineState& state, LoopMedia::Clock::time_point now);
    void late_drain(EngineState& state, LoopMedia::Clock::time_point now);
    // Stores every finished probe; run once per tick before the drains.
    void receive_probe_results();

    bool probe_pending(const std::string& path) const { return probes_pending_.contains(path); }
    const std::unordered_map<std::string, VideoLoadProbe>& probe_hints() const { return probe_hints_; }

private:
    enum class Drain { early, late };
    // Requests the drain hands back (loads waiting for a probe) are appended to `handed_back`.
    void apply(EngineState& state, const VideoRequest& request, Drain drain, LoopMedia::Clock::time_point now,
               std::vector<VideoRequest>& handed_back);
    void apply_load(EngineState& state, const VideoRequest& request, Drain drain, LoopMedia::Clock::time_point now,
                    std::vector<VideoRequest>& handed_back);

    void apply_still_image_load(EngineState& state, const VideoRequest& request, Drain drain);

    LoopMedia& media_;
    std::unique_ptr<CodecProbePool> probes_;
    metal_engine::MetalEngine* renderer_;
    std::unordered_set<std::string> probes_pending_;
    std::unordered_map<std::string, VideoLoadProbe> probe_hints_;
};

}  // namespace engine
