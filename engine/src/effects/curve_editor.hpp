#pragma once
// Keyframe curves that drive numeric layer parameters across the span of the
// item holding the editor (a switcher layer, a timeline clip). The editor is a
// plain value; the renderer and the playback sync sample it with the two
// functions below. JSON forms are in curve_editor_json.hpp.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace effects {

struct LayerCurvePoint {
    float t = 0.0f;  // 0 at the owner's start, 1 at its end
    float v = 0.0f;  // fraction of the driven parameter's range
    bool operator==(const LayerCurvePoint&) const = default;
};

struct LayerCurveChannel {
    std::string scope;      // the editing client's panel; not evaluated here
    std::string param_key;  // when blank, the channel id supplies the key
    std::string label;
    bool edited = false;  // only edited channels drive their parameter
    std::vector<LayerCurvePoint> points;  // in stored order, never sorted on reading
    std::optional<float> range_min;       // the client's scale; not evaluated here
    std::optional<float> range_max;
    bool operator==(const LayerCurveChannel&) const = default;
};

struct LayerCurveEditor {
    std::map<std::string, LayerCurveChannel> channels;  // by channel id
    bool is_empty() const { return channels.empty(); }
    // Layers that carry an editor compare as values, editor included.
    bool operator==(const LayerCurveEditor&) const = default;
};

// The parameter a channel drives: its trimmed param_key, or else the trimmed
// channel id after its first ":". Empty means it drives nothing.
std::string driven_parameter_key(std::string_view channel_id, const LayerCurveChannel& channel);

// The curve's level at position `position` (clamped to 0..1), itself in 0..1;
// none when no point has a finite t and v.
std::optional<float> sample_curve(const std::vector<LayerCurvePoint>& points, float position);

}  // namespace effects
