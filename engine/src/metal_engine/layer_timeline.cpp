#include "metal_engine/layer_timeline.hpp"

#include <algorithm>

namespace metal_engine {
namespace {

float envelope(const LayerTimeline& timeline, float t) {
    if (t < timeline.pre_fade) return 0.0f;
    const float u = t - timeline.pre_fade;
    if (u < timeline.fade_in) return timeline.fade_in > 0.0f ? u / timeline.fade_in : 1.0f;
    if (timeline.hold <= 0.0f) return 1.0f;
    const float out_start = timeline.fade_in + timeline.hold + timeline.fade_out_wait;
    if (u < out_start) return 1.0f;
    if (timeline.fade_out <= 0.0f) return 0.0f;
    return std::clamp(1.0f - (u - out_start) / timeline.fade_out, 0.0f, 1.0f);
}

}  // namespace

void LayerTimeline::play(Clock::time_point now) {
    state = LayerTimelineState::Playing;
    start_instant = now;
    elapsed = 0.0f;
}

float LayerTimeline::calculate_alpha(Clock::time_point now) {
    if (!enabled) return 1.0f;
    switch (state) {
        case LayerTimelineState::FadingOut: {
            if (!fade_out_start_instant) return base_alpha;
            const float t = std::chrono::duration<float>(now - *fade_out_start_instant).count();
            if (t < fade_out_wait) return base_alpha;
            const float progress = std::clamp((t - fade_out_wait) / std::max(fade_out, 0.001f), 0.0f, 1.0f);
            if (progress >= 1.0f) {
                state = LayerTimelineState::Finished;
                return 0.0f;
            }
            return base_alpha * (1.0f - progress);
        }
        case LayerTimelineState::Stopped:
        case LayerTimelineState::Finished: return 0.0f;
        case LayerTimelineState::Playing:
            if (start_instant) elapsed = std::chrono::duration<float>(now - *start_instant).count();
            break;
        case LayerTimelineState::Paused: break;
    }
    const float total = pre_fade + fade_in + hold + fade_out_wait + fade_out;
    if (state == LayerTimelineState::Playing && hold > 0.0f && elapsed >= total) {
        if (loop_mode == "once") {
            state = LayerTimelineState::Finished;
            return 0.0f;
        }
        if (loop_mode == "loop") {
            start_instant = now;
            elapsed = 0.0f;
        } else {
            elapsed = total;
        }
    }
    return envelope(*this, elapsed);
}

std::string scoped_timeline_key(std::string_view scope, std::string_view bus, std::string_view layer_id) {
    std::string key(scope);
    key.append(":").append(bus).append(":").append(layer_id);
    return key;
}

}  // namespace metal_engine
