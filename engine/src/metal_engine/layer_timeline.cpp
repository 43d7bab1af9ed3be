#include "metal_engine/layer_timeline.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/concat.hpp"
#include "common/logging.hpp"

namespace metal_engine {
namespace {

float envelope(const LayerTimeline& timeline, float c) {
    if (c < timeline.pre_fade) return 0.0f;
    c -= timeline.pre_fade;
    if (timeline.fade_in > 0.0f && c < timeline.fade_in) return std::clamp(c / timeline.fade_in, 0.0f, 1.0f);
    const float hold_end = std::max(timeline.fade_in, 0.0f) + timeline.hold;
    if (timeline.hold == 0.0f || c < hold_end) return 1.0f;
    const float wait_end = hold_end + std::max(timeline.fade_out_wait, 0.0f);
    if (c < wait_end) return 1.0f;
    if (timeline.fade_out <= 0.0f) return 0.0f;
    return std::clamp(1.0f - (c - wait_end) / timeline.fade_out, 0.0f, 1.0f);
}

std::string_view state_name(LayerTimelineState state) {
    static constexpr std::array<std::string_view, 5> names{"Stopped", "Playing", "Paused", "Finished", "FadingOut"};
    return names[static_cast<std::size_t>(state)];
}

// At most three parts: a layer id containing ":" stays whole in the third.
std::vector<std::string_view> split_three(std::string_view key) {
    std::vector<std::string_view> parts;
    while (parts.size() < 2) {
        const auto colon = key.find(':');
        if (colon == std::string_view::npos) break;
        parts.push_back(key.substr(0, colon));
        key.remove_prefix(colon + 1);
    }
    parts.push_back(key);
    return parts;
}

// Frame loop thread only, like every timeline.
std::uint64_t EVALUATION_COUNT = 0;

}  // namespace

LayerTimeline LayerTimeline::make(const LayerTimelineSettings& settings) {
    LayerTimeline timeline;
    timeline.apply(settings);
    return timeline;
}

void LayerTimeline::apply(const LayerTimelineSettings& settings) {
    enabled = settings.enabled;
    loop_mode = settings.loop_mode;
    trigger_on_take = settings.trigger_on_take;
    pre_fade = settings.pre_fade;
    fade_in = settings.fade_in;
    hold = settings.hold;
    fade_out_wait = settings.fade_out_wait;
    fade_out = settings.fade_out;
}

void LayerTimeline::play(Clock::time_point now) {
    state = LayerTimelineState::Playing;
    start_instant = now;
    elapsed = 0.0f;
    fade_out_start_instant.reset();
    base_alpha = 1.0f;
}

void LayerTimeline::stop() {
    state = LayerTimelineState::Stopped;
    elapsed = 0.0f;
    fade_out_start_instant.reset();
}

void LayerTimeline::reset(Clock::time_point now) {
    elapsed = 0.0f;
    start_instant = now;
    fade_out_start_instant.reset();
}

void LayerTimeline::start_fadeout(float alpha, Clock::time_point now) {
    state = LayerTimelineState::FadingOut;
    fade_out_start_instant = now;
    base_alpha = std::clamp(alpha, 0.0f, 1.0f);
    common::log_info(common::concat("[Timeline] Starting fade-out from alpha ", common::Fixed{alpha, 2}));
}

float LayerTimeline::calculate_alpha(Clock::time_point now) {
    if (!enabled) return 1.0f;
    if (state == LayerTimelineState::FadingOut && fade_out_start_instant) {
        const float e = std::chrono::duration<float>(now - *fade_out_start_instant).count();
        if (e < fade_out_wait) return base_alpha;
        const float progress = std::clamp((e - fade_out_wait) / std::max(fade_out, 0.001f), 0.0f, 1.0f);
        if (progress >= 1.0f) {
            state = LayerTimelineState::Finished;
            return 0.0f;
        }
        return base_alpha * (1.0f - progress);
    }
    if (++EVALUATION_COUNT % 60 == 0) {
        common::log_info(common::concat("[Timeline] State: ", state_name(state), ", Time: ",
                                        common::Fixed{elapsed, 2}, "s, Enabled: ", enabled));
    }
    if (state == LayerTimelineState::Playing && start_instant) {
        elapsed = std::chrono::duration<float>(now - *start_instant).count();
        const float total = hold == 0.0f ? 0.0f : pre_fade + fade_in + hold + fade_out_wait + fade_out;
        if (total > 0.0f && total <= elapsed) {
            if (loop_mode == "once") {
                state = LayerTimelineState::Finished;
                return 0.0f;
            }
            if (loop_mode == "loop") {
                elapsed = 0.0f;
                start_instant = now;
            } else {
                elapsed = total;
            }
        }
    }
    if (state == LayerTimelineState::Stopped || state == LayerTimelineState::Finished) return 0.0f;
    return envelope(*this, elapsed);
}

LayerTimeline& get_or_create_timeline(LayerTimelineTable& table, const std::string& key,
                                      const LayerTimelineSettings& settings) {
    auto [it, inserted] = table.try_emplace(key);
    it->second.apply(settings);
    return it->second;
}

std::string scoped_timeline_key(std::string_view scope, std::string_view bus, std::string_view layer_id) {
    std::string key(scope);
    key.append(":").append(bus).append(":").append(layer_id);
    return key;
}

std::string old_pgm_timeline_key(std::string_view key) {
    const auto parts = split_three(key);
    std::string result;
    if (parts.size() == 3 && parts[1] == "pgm") {
        result.append(parts[0]).append(":pgm_old:").append(parts[2]);
    } else if (parts.size() == 2 && parts[0] == "pgm") {
        result.append("pgm_old:").append(parts[1]);
    } else {
        result.append("pgm_old:").append(key);
    }
    return result;
}

std::string scope_from_timeline_key(std::string_view key) {
    const auto parts = split_three(key);
    return parts.size() == 3 ? std::string(parts[0]) : std::string("main");
}

}  // namespace metal_engine
