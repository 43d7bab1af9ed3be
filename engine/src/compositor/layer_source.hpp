#pragma once
// What a layer shows (`LayerSource`) and where it sits (`Transform`): plain
// values that switcher layers, presets, timeline clips, grid slots and control
// commands carry. Reading and writing them as JSON is in layer_source_json.hpp.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "compositor/source_defaults.hpp"
#include "json/value.hpp"

namespace compositor {

// Parameters handed to a shader, TouchEngine component or effect plug-in, by
// input name, exactly as a client sent them.
using ParamMap = std::map<std::string, json::Value>;

struct Transform {
    // Offset of the layer's centre from the composition's centre in half-widths
    // and half-heights; y grows downwards.
    std::array<float, 2> position{0.0f, 0.0f};
    // Size as a fraction of the composition (1 fills it).
    std::array<float, 2> scale{1.0f, 1.0f};
    float rotation = 0.0f;  // radians, counter-clockwise on the output
    bool operator==(const Transform&) const = default;
};

// The kinds live outside LayerSource so that each is a complete type when
// the variant asks whether it can be default-constructed.
namespace source_kinds {

struct Solid {
    Color color{0.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const Solid&) const = default;
};
struct Checkerboard {
    Color color_a{};
    Color color_b{};
    float size = 0.0f;
    bool operator==(const Checkerboard&) const = default;
};
struct Gradient {
    Color color_start{};
    Color color_end{};
    float angle = 0.0f;  // degrees
    bool operator==(const Gradient&) const = default;
};
struct Shape {
    std::string shape = default_shape_kind();
    Color fill_color = default_shape_fill_color();
    Color stroke_color = default_shape_stroke_color();
    float stroke_width = default_shape_stroke_width();
    float corner_radius = default_shape_corner_radius();
    std::uint32_t sides = default_shape_sides();
    float size = default_shape_size();
    float size_x = default_shape_size();
    float size_y = default_shape_size();
    float skew_x = default_shape_zero();
    float skew_y = default_shape_zero();
    float perspective_x = default_shape_zero();
    float perspective_y = default_shape_zero();
    float soft_edge = default_shape_zero();
    bool operator==(const Shape&) const = default;
};
struct Noise {
    float seed = 0.0f;
    bool operator==(const Noise&) const = default;
};
struct Video {
    std::string video_id;
    bool operator==(const Video&) const = default;
};
struct Image {
    std::string image_id;
    bool operator==(const Image&) const = default;
};
struct Timeline {
    std::string timeline_id;
    bool operator==(const Timeline&) const = default;
};
struct Capture {
    std::string capture_id;
    std::optional<bool> desktop_capture;
    std::optional<std::string> mode;  // "display", "window" or "application", as sent
    std::optional<std::string> target_id;
    std::optional<std::string> target_name;
    std::optional<std::string> target_title;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<float> fps;
    std::optional<bool> show_cursor;
    bool operator==(const Capture&) const = default;
    // A desktop capture rather than a camera or capture card.
    bool is_desktop_capture() const;
};
struct AirPlay {
    std::string airplay_id;
    bool operator==(const AirPlay&) const = default;
};
struct Ndi {
    std::string layer_id;
    bool operator==(const Ndi&) const = default;
};
struct Syphon {
    std::string layer_id;
    bool operator==(const Syphon&) const = default;
};
struct OrvaneDisplay {
    std::string layer_id;
    bool operator==(const OrvaneDisplay&) const = default;
};
struct Screen {
    std::string source_screen_id;
    std::string source_bus = default_screen_source_bus();  // kept verbatim; normalised by its users
    bool operator==(const Screen&) const = default;
};
struct TestPattern {
    float speed = 0.0f;       // sweeps per second
    float line_width = 0.0f;  // composition pixels
    std::uint8_t direction = 0;  // 0: vertical line moving right; else horizontal moving down
    bool operator==(const TestPattern&) const = default;
};
struct Stroboscope {
    Color color_a{};
    Color color_b{};
    float speed = 0.0f;  // cycles per second
    bool operator==(const Stroboscope&) const = default;
};
struct Text {
    std::string text;
    std::optional<std::string> instance_id;
    std::string font_family;
    float font_size = 0.0f;
    std::string font_weight;
    Color text_color{};
    Color background_color{};
    std::string alignment;
    std::string vertical_alignment = default_text_vertical_alignment();
    float line_spacing = 0.0f;
    float padding = 0.0f;
    bool timeline_enabled = false;
    float timeline_pre_fade = 0.0f;
    float timeline_fade_in = default_fade_duration();
    float timeline_hold = 0.0f;  // 0 holds without end
    float timeline_fade_out = default_fade_duration();
    std::string timeline_loop_mode;
    bool timeline_trigger_on_take = default_true();
    bool operator==(const Text&) const = default;
};
struct Timer {
    std::string mode = default_timer_mode();
    std::optional<std::string> instance_id;
    float duration_seconds = 0.0f;
    float elapsed_seconds = 0.0f;  // as of reference_unix_ms
    bool running = false;
    std::int64_t reference_unix_ms = 0;  // 0 or less: no reference
    bool allow_overtime = false;
    bool show_hours = default_true();
    bool show_seconds = default_true();
    bool show_deciseconds = false;
    bool clock_24h = default_timer_clock_24h();
    std::string font_family = default_timer_font_family();
    float font_size = default_timer_font_size();
    std::string font_weight = default_timer_font_weight();
    Color text_color = default_timer_text_color();
    bool warning_colors_enabled = false;
    float warning_threshold_seconds = default_timer_warning_threshold_seconds();
    float critical_threshold_seconds = default_timer_critical_threshold_seconds();
    Color warning_text_color = default_timer_warning_text_color();
    Color critical_text_color = default_timer_critical_text_color();
    Color background_color = default_timer_background_color();
    std::string alignment = default_timer_alignment();
    std::string vertical_alignment = default_timer_vertical_alignment();
    float line_spacing = default_timer_line_spacing();
    float padding = default_timer_padding();
    std::string prefix;
    std::string suffix;
    bool restart_on_take = false;
    bool show_viewport_controls = false;
    bool operator==(const Timer&) const = default;
};
struct Touch {
    std::string tox_id;
    ParamMap inputs;
    bool operator==(const Touch&) const = default;
};
struct OvfxGenerator {
    std::string plugin_id;
    std::optional<std::string> instance_id;
    ParamMap inputs;
    bool operator==(const OvfxGenerator&) const = default;
};
struct Pixelhue {
    std::string host;
    std::string preset_guid;
    std::uint32_t preset_serial = 0;
    std::string preset_name;
    bool take_on_switcher_take = default_pixelhue_take_on_switcher_take();
    bool operator==(const Pixelhue&) const = default;
    // A preset is applied only when both of these name something.
    bool can_apply_preset() const;
};
struct Shader {
    std::string shader_id;
    std::optional<std::string> instance_id;
    ParamMap inputs;
    bool operator==(const Shader&) const = default;
};

}  // namespace source_kinds

struct LayerSource {
    using Solid = source_kinds::Solid;
    using Checkerboard = source_kinds::Checkerboard;
    using Gradient = source_kinds::Gradient;
    using Shape = source_kinds::Shape;
    using Noise = source_kinds::Noise;
    using Video = source_kinds::Video;
    using Image = source_kinds::Image;
    using Timeline = source_kinds::Timeline;
    using Capture = source_kinds::Capture;
    using AirPlay = source_kinds::AirPlay;
    using Ndi = source_kinds::Ndi;
    using Syphon = source_kinds::Syphon;
    using OrvaneDisplay = source_kinds::OrvaneDisplay;
    using Screen = source_kinds::Screen;
    using TestPattern = source_kinds::TestPattern;
    using Stroboscope = source_kinds::Stroboscope;
    using Text = source_kinds::Text;
    using Timer = source_kinds::Timer;
    using Touch = source_kinds::Touch;
    using OvfxGenerator = source_kinds::OvfxGenerator;
    using Pixelhue = source_kinds::Pixelhue;
    using Shader = source_kinds::Shader;

    // Declaration order is each kind's number ("type": 4 names noise inside a command).
    using Kind = std::variant<Solid, Checkerboard, Gradient, Shape, Noise, Video, Image, Timeline, Capture, AirPlay,
                              Ndi, Syphon, OrvaneDisplay, Screen, TestPattern, Stroboscope, Text, Timer, Touch,
                              OvfxGenerator, Pixelhue, Shader>;

    Kind kind = Solid{};  // transparent black

    LayerSource() = default;
    template <class K>
        requires std::is_constructible_v<Kind, K&&>
    LayerSource(K&& value) : kind(std::forward<K>(value)) {}

    std::string_view type() const;  // the "type" tag of the kind held
    template <class K>
    const K* get_if() const { return std::get_if<K>(&kind); }
    template <class K>
    K* get_if() { return std::get_if<K>(&kind); }

    bool operator==(const LayerSource&) const = default;
};

// The renderer's code for a shape name, read each frame: trimmed and case-
// folded, with its aliases; any other name (the empty one too) is the
// rounded rectangle, 1, which is also what the default "rounded_rect" gives.
std::uint32_t shape_kind_code(std::string_view kind);

// One slot of the fixed compositor layer table driven by "layer.set".
struct LayerConfig {
    LayerSource source;
    std::int32_t z = 0;  // stacking value
    float opacity = 1.0f;
    Transform transform;
    bool enabled = false;
    bool operator==(const LayerConfig&) const = default;
};

struct CompositorState {
    static constexpr std::size_t kLayerCount = 16;
    std::array<LayerConfig, kLayerCount> layers{};

    // None past the last slot: callers address slots by an index a client sent.
    const LayerConfig* get_layer(std::size_t index) const;
    // An index past the last slot is ignored, not an error.
    void set_layer(std::size_t index, LayerConfig config);
    // Drops every slot and fills all of them with fresh defaults.
    void reset();
};

}  // namespace compositor
