#include "effects/curve_editor.hpp"

#include <algorithm>
#include <cmath>

#include "common/text.hpp"

namespace effects {
namespace {

std::string_view trimmed(std::string_view text) { return common::trim_unicode_whitespace(text); }

// Neighbours closer than one float epsilon at 1.0 would divide by almost nothing.
constexpr float kMinimumSpan = 1.1920929e-7f;

}  // namespace

std::string driven_parameter_key(std::string_view channel_id, const LayerCurveChannel& channel) {
    const std::string_view key = trimmed(channel.param_key);
    if (!key.empty()) return std::string(key);
    std::string_view id = trimmed(channel_id);
    if (const auto colon = id.find(':'); colon != std::string_view::npos) id = trimmed(id.substr(colon + 1));
    return std::string(id);
}

std::optional<float> sample_curve(const std::vector<LayerCurvePoint>& points, float position) {
    std::vector<LayerCurvePoint> usable;
    usable.reserve(points.size());
    for (const auto& point : points)
        if (std::isfinite(point.t) && std::isfinite(point.v)) usable.push_back(point);
    if (usable.empty()) return std::nullopt;
    // Stable: points sharing a t keep their stored order.
    std::stable_sort(usable.begin(), usable.end(), [](const auto& a, const auto& b) { return a.t < b.t; });

    const float p = std::clamp(std::isnan(position) ? 0.0f : position, 0.0f, 1.0f);
    float level = usable.back().v;
    if (p <= usable.front().t) {
        level = usable.front().v;
    } else if (p < usable.back().t) {
        for (std::size_t i = 0; i + 1 < usable.size(); ++i) {
            const auto& a = usable[i];
            const auto& b = usable[i + 1];
            if (a.t <= p && p <= b.t) {
                const float span = b.t - a.t;
                level = span <= kMinimumSpan ? a.v : a.v + (b.v - a.v) * (p - a.t) / span;
                break;
            }
        }
    }
    return std::clamp(level, 0.0f, 1.0f);
}

}  // namespace effects
