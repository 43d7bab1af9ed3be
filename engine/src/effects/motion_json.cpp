// Member tables of the mirror, slide, blur and strobe groups.
#include <array>

#include "effects/layer_effects_json.hpp"
#include "json/read.hpp"

namespace effects {
namespace {

using json::defaulted;
using json::field;

constexpr std::array<std::string_view, 4> kMirrorModes{"off", "x", "y", "xy"};

const json::RecordDef kMirror{"struct MirrorEffect",
                              {field<&MirrorEffect::enabled>("enabled", defaulted),
                               field<&MirrorEffect::mode>("mode"), field<&MirrorEffect::offset_x>("offset_x"),
                               field<&MirrorEffect::offset_y>("offset_y")}};

const json::RecordDef kSlide2d{"struct Slide2dEffect",
                               {field<&Slide2dEffect::enabled>("enabled"),
                                field<&Slide2dEffect::offset_x>("offset_x"),
                                field<&Slide2dEffect::offset_y>("offset_y")}};

const json::RecordDef kBlur{"struct BlurEffect",
                            {field<&BlurEffect::enabled>("enabled", defaulted),
                             field<&BlurEffect::amount>("amount", defaulted)}};

const json::RecordDef kStrobe{"struct StrobeEffect",
                              {field<&StrobeEffect::enabled>("enabled", defaulted),
                               field<&StrobeEffect::color>("color", defaulted),
                               field<&StrobeEffect::speed>("speed", defaulted),
                               field<&StrobeEffect::fade>("fade", defaulted)}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, MirrorMode& out) {
    json::read_enum(node, context, kMirrorModes, out);
}
json::Node to_node(MirrorMode value) {
    return json::write_enum(value, kMirrorModes);
}

void read_json(const json::Node& node, json::Context& context, MirrorEffect& out) {
    json::read_record(node, context, out, kMirror);
}
void read_json(const json::Node& node, json::Context& context, Slide2dEffect& out) {
    json::read_record(node, context, out, kSlide2d);
}
void read_json(const json::Node& node, json::Context& context, BlurEffect& out) {
    json::read_record(node, context, out, kBlur);
}
void read_json(const json::Node& node, json::Context& context, StrobeEffect& out) {
    json::read_record(node, context, out, kStrobe);
}

json::Node to_node(const MirrorEffect& value) { return json::write_record(value, kMirror); }
json::Node to_node(const Slide2dEffect& value) { return json::write_record(value, kSlide2d); }
json::Node to_node(const BlurEffect& value) { return json::write_record(value, kBlur); }
json::Node to_node(const StrobeEffect& value) { return json::write_record(value, kStrobe); }

}  // namespace effects
