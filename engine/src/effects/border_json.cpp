// Member table of the border and shadow group: every member but `enabled`
// is required, so reading never falls back on the group's default look.
#include "effects/layer_effects_json.hpp"
#include "json/read.hpp"

namespace effects {
namespace {

using json::field;
using B = BorderEffect;

const json::RecordDef kBorder{"struct BorderEffect",
                              {field<&B::enabled>("enabled", json::defaulted),
                               field<&B::x_offset>("x_offset"),
                               field<&B::y_offset>("y_offset"),
                               field<&B::size>("size"),
                               field<&B::color>("color"),
                               field<&B::radius>("radius"),
                               field<&B::feather>("feather"),
                               field<&B::feather_opacity>("feather_opacity"),
                               field<&B::shadow_color>("shadow_color"),
                               field<&B::shadow_distance>("shadow_distance"),
                               field<&B::shadow_angle>("shadow_angle"),
                               field<&B::shadow_spread>("shadow_spread"),
                               field<&B::shadow_strength>("shadow_strength"),
                               field<&B::shadow_blur>("shadow_blur"),
                               field<&B::shadow_opacity>("shadow_opacity")}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, BorderEffect& out) {
    json::read_record(node, context, out, kBorder);
}
json::Node to_node(const BorderEffect& value) { return json::write_record(value, kBorder); }

}  // namespace effects
