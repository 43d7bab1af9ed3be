// The member tables of every layer source kind and of the transform; the
// reader and writer derive the object form, the array form and all messages
// from them.
#include "compositor/layer_source_json.hpp"

#include <nlohmann/json.hpp>

#include "json/codec.hpp"

namespace compositor {
namespace {

using json::defaulted;
using json::field;
using json::optional;
using S = LayerSource;

const json::RecordDef kSolid{"struct variant LayerSource::Solid", {field<&S::Solid::color>("color")}};

const json::RecordDef kCheckerboard{"struct variant LayerSource::Checkerboard",
                                    {field<&S::Checkerboard::color_a>("color_a"),
                                     field<&S::Checkerboard::color_b>("color_b"),
                                     field<&S::Checkerboard::size>("size")}};

const json::RecordDef kGradient{"struct variant LayerSource::Gradient",
                                {field<&S::Gradient::color_start>("color_start"),
                                 field<&S::Gradient::color_end>("color_end"), field<&S::Gradient::angle>("angle")}};

const json::RecordDef kShape{"struct variant LayerSource::Shape",
                             {field<&S::Shape::shape>("shape", defaulted),
                              field<&S::Shape::fill_color>("fill_color", defaulted),
                              field<&S::Shape::stroke_color>("stroke_color", defaulted),
                              field<&S::Shape::stroke_width>("stroke_width", defaulted),
                              field<&S::Shape::corner_radius>("corner_radius", defaulted),
                              field<&S::Shape::sides>("sides", defaulted),
                              field<&S::Shape::size>("size", defaulted),
                              field<&S::Shape::size_x>("size_x", defaulted),
                              field<&S::Shape::size_y>("size_y", defaulted),
                              field<&S::Shape::skew_x>("skew_x", defaulted),
                              field<&S::Shape::skew_y>("skew_y", defaulted),
                              field<&S::Shape::perspective_x>("perspective_x", defaulted),
                              field<&S::Shape::perspective_y>("perspective_y", defaulted),
                              field<&S::Shape::soft_edge>("soft_edge", defaulted)}};

const json::RecordDef kNoise{"struct variant LayerSource::Noise", {field<&S::Noise::seed>("seed")}};
const json::RecordDef kVideo{"struct variant LayerSource::Video", {field<&S::Video::video_id>("video_id")}};
const json::RecordDef kImage{"struct variant LayerSource::Image", {field<&S::Image::image_id>("image_id")}};
const json::RecordDef kTimeline{"struct variant LayerSource::Timeline",
                                {field<&S::Timeline::timeline_id>("timeline_id")}};

const json::RecordDef kCapture{"struct variant LayerSource::Capture",
                               {field<&S::Capture::capture_id>("capture_id"),
                                field<&S::Capture::desktop_capture>("desktop_capture", defaulted),
                                field<&S::Capture::mode>("mode", defaulted),
                                field<&S::Capture::target_id>("target_id", defaulted),
                                field<&S::Capture::target_name>("target_name", defaulted),
                                field<&S::Capture::target_title>("target_title", defaulted),
                                field<&S::Capture::width>("width", defaulted),
                                field<&S::Capture::height>("height", defaulted),
                                field<&S::Capture::fps>("fps", defaulted),
                                field<&S::Capture::show_cursor>("show_cursor", defaulted)}};

const json::RecordDef kAirPlay{"struct variant LayerSource::AirPlay", {field<&S::AirPlay::airplay_id>("airplay_id")}};
const json::RecordDef kNdi{"struct variant LayerSource::Ndi", {field<&S::Ndi::layer_id>("layer_id")}};
const json::RecordDef kSyphon{"struct variant LayerSource::Syphon", {field<&S::Syphon::layer_id>("layer_id")}};
const json::RecordDef kOrvaneDisplay{"struct variant LayerSource::OrvaneDisplay",
                                     {field<&S::OrvaneDisplay::layer_id>("layer_id")}};

const json::RecordDef kScreen{"struct variant LayerSource::Screen",
                              {field<&S::Screen::source_screen_id>("source_screen_id"),
                               field<&S::Screen::source_bus>("source_bus", defaulted)}};

const json::RecordDef kTestPattern{"struct variant LayerSource::TestPattern",
                                   {field<&S::TestPattern::speed>("speed"),
                                    field<&S::TestPattern::line_width>("line_width"),
                                    field<&S::TestPattern::direction>("direction", defaulted)}};

const json::RecordDef kStroboscope{"struct variant LayerSource::Stroboscope",
                                   {field<&S::Stroboscope::color_a>("color_a"),
                                    field<&S::Stroboscope::color_b>("color_b"),
                                    field<&S::Stroboscope::speed>("speed")}};

// instance_id is optional by name but still holds its place in the array form.
const json::RecordDef kText{"struct variant LayerSource::Text",
                            {field<&S::Text::text>("text"),
                             field<&S::Text::instance_id>("instance_id", optional),
                             field<&S::Text::font_family>("font_family"),
                             field<&S::Text::font_size>("font_size"),
                             field<&S::Text::font_weight>("font_weight"),
                             field<&S::Text::text_color>("text_color"),
                             field<&S::Text::background_color>("background_color"),
                             field<&S::Text::alignment>("alignment"),
                             field<&S::Text::vertical_alignment>("vertical_alignment", defaulted),
                             field<&S::Text::line_spacing>("line_spacing"),
                             field<&S::Text::padding>("padding"),
                             field<&S::Text::timeline_enabled>("timeline_enabled", defaulted),
                             field<&S::Text::timeline_pre_fade>("timeline_pre_fade", defaulted),
                             field<&S::Text::timeline_fade_in>("timeline_fade_in", defaulted),
                             field<&S::Text::timeline_hold>("timeline_hold", defaulted),
                             field<&S::Text::timeline_fade_out>("timeline_fade_out", defaulted),
                             field<&S::Text::timeline_loop_mode>("timeline_loop_mode", defaulted),
                             field<&S::Text::timeline_trigger_on_take>("timeline_trigger_on_take", defaulted)}};

const json::RecordDef kTimer{"struct variant LayerSource::Timer",
                             {field<&S::Timer::mode>("mode", defaulted),
                              field<&S::Timer::instance_id>("instance_id", defaulted),
                              field<&S::Timer::duration_seconds>("duration_seconds", defaulted),
                              field<&S::Timer::elapsed_seconds>("elapsed_seconds", defaulted),
                              field<&S::Timer::running>("running", defaulted),
                              field<&S::Timer::reference_unix_ms>("reference_unix_ms", defaulted),
                              field<&S::Timer::allow_overtime>("allow_overtime", defaulted),
                              field<&S::Timer::show_hours>("show_hours", defaulted),
                              field<&S::Timer::show_seconds>("show_seconds", defaulted),
                              field<&S::Timer::show_deciseconds>("show_deciseconds", defaulted),
                              field<&S::Timer::clock_24h>("clock_24h", defaulted),
                              field<&S::Timer::font_family>("font_family", defaulted),
                              field<&S::Timer::font_size>("font_size", defaulted),
                              field<&S::Timer::font_weight>("font_weight", defaulted),
                              field<&S::Timer::text_color>("text_color", defaulted),
                              field<&S::Timer::warning_colors_enabled>("warning_colors_enabled", defaulted),
                              field<&S::Timer::warning_threshold_seconds>("warning_threshold_seconds", defaulted),
                              field<&S::Timer::critical_threshold_seconds>("critical_threshold_seconds", defaulted),
                              field<&S::Timer::warning_text_color>("warning_text_color", defaulted),
                              field<&S::Timer::critical_text_color>("critical_text_color", defaulted),
                              field<&S::Timer::background_color>("background_color", defaulted),
                              field<&S::Timer::alignment>("alignment", defaulted),
                              field<&S::Timer::vertical_alignment>("vertical_alignment", defaulted),
                              field<&S::Timer::line_spacing>("line_spacing", defaulted),
                              field<&S::Timer::padding>("padding", defaulted),
                              field<&S::Timer::prefix>("prefix", defaulted),
                              field<&S::Timer::suffix>("suffix", defaulted),
                              field<&S::Timer::restart_on_take>("restart_on_take", defaulted),
                              field<&S::Timer::show_viewport_controls>("show_viewport_controls", defaulted)}};

const json::RecordDef kTouch{"struct variant LayerSource::Touch",
                             {field<&S::Touch::tox_id>("tox_id"), field<&S::Touch::inputs>("inputs", defaulted)}};

const json::RecordDef kOvfxGenerator{"struct variant LayerSource::OvfxGenerator",
                                     {field<&S::OvfxGenerator::plugin_id>("plugin_id"),
                                      field<&S::OvfxGenerator::instance_id>("instance_id", defaulted),
                                      field<&S::OvfxGenerator::inputs>("inputs", defaulted)}};

const json::RecordDef kPixelhue{"struct variant LayerSource::Pixelhue",
                                {field<&S::Pixelhue::host>("host", defaulted),
                                 field<&S::Pixelhue::preset_guid>("preset_guid", defaulted),
                                 field<&S::Pixelhue::preset_serial>("preset_serial", defaulted),
                                 field<&S::Pixelhue::preset_name>("preset_name", defaulted),
                                 field<&S::Pixelhue::take_on_switcher_take>("take_on_switcher_take", defaulted)}};

const json::RecordDef kShader{"struct variant LayerSource::Shader",
                              {field<&S::Shader::shader_id>("shader_id"),
                               field<&S::Shader::instance_id>("instance_id", defaulted),
                               field<&S::Shader::inputs>("inputs", defaulted)}};

using V = LayerSource::Kind;

const json::TaggedDef kLayerSource = json::make_tagged(
    "type", "LayerSource",
    {json::kind<V, 0>("solid", kSolid),          json::kind<V, 1>("checkerboard", kCheckerboard),
     json::kind<V, 2>("gradient", kGradient),    json::kind<V, 3>("shape", kShape),
     json::kind<V, 4>("noise", kNoise),          json::kind<V, 5>("video", kVideo),
     json::kind<V, 6>("image", kImage),          json::kind<V, 7>("timeline", kTimeline),
     json::kind<V, 8>("capture", kCapture),      json::kind<V, 9>("airplay", kAirPlay),
     json::kind<V, 10>("ndi", kNdi),             json::kind<V, 11>("syphon", kSyphon),
     json::kind<V, 12>("orvane_display", kOrvaneDisplay), json::kind<V, 13>("screen", kScreen),
     json::kind<V, 14>("testpattern", kTestPattern), json::kind<V, 15>("stroboscope", kStroboscope),
     json::kind<V, 16>("text", kText),           json::kind<V, 17>("timer", kTimer),
     json::kind<V, 18>("touch", kTouch),         json::kind<V, 19>("ovfx_generator", kOvfxGenerator),
     json::kind<V, 20>("pixelhue", kPixelhue),   json::kind<V, 21>("shader", kShader)});

static_assert(std::variant_size_v<V> == 22);

const json::RecordDef kTransform{"struct Transform",
                                 {field<&Transform::position>("position"), field<&Transform::scale>("scale"),
                                  field<&Transform::rotation>("rotation")}};

}  // namespace

std::string_view LayerSource::type() const { return kLayerSource.kinds[kind.index()].tag; }

void read_json(const json::Node& node, json::Context& context, LayerSource& out) {
    json::read_tagged(node, context, &out.kind, kLayerSource);
}

json::Node to_node(const LayerSource& source) {
    return json::write_tagged(&source.kind, source.kind.index(), kLayerSource);
}

void read_json(const json::Node& node, json::Context& context, Transform& out) {
    json::read_record(node, context, out, kTransform);
}

json::Node to_node(const Transform& transform) { return json::write_record(transform, kTransform); }

static json::Style style_of(bool pretty) { return pretty ? json::Style::pretty : json::Style::compact; }

common::Result<LayerSource> layer_source_from_text(std::string_view text) {
    return json::from_text<LayerSource>(text);
}
common::Result<LayerSource> layer_source_from_value(const nlohmann::json& value) {
    return json::from_value<LayerSource>(value);
}
std::string layer_source_to_text(const LayerSource& source, bool pretty) {
    return json::to_text(source, style_of(pretty));
}
nlohmann::json layer_source_to_value(const LayerSource& source) { return json::to_value(source); }

common::Result<Transform> transform_from_text(std::string_view text) { return json::from_text<Transform>(text); }
common::Result<Transform> transform_from_value(const nlohmann::json& value) {
    return json::from_value<Transform>(value);
}
std::string transform_to_text(const Transform& transform, bool pretty) {
    return json::to_text(transform, style_of(pretty));
}
nlohmann::json transform_to_value(const Transform& transform) { return json::to_value(transform); }

}  // namespace compositor
