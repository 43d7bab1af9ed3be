// Member tables of the user effect chain's entries and their animations.
#include <array>

#include "effects/layer_effects_json.hpp"
#include "json/read.hpp"

namespace effects {
namespace {

using json::defaulted;
using json::field;

constexpr std::array<std::string_view, 3> kEffectTypes{"isf", "tox", "ovfx"};
constexpr std::array<std::string_view, 2> kAnimModes{"forward", "ping_pong"};
constexpr std::array<std::string_view, 5> kWaveforms{"ramp", "triangle", "sine", "square", "random"};

using A = UserEffectParamAnimation;
const json::RecordDef kAnimation{"struct UserEffectParamAnimation",
                                 {field<&A::enabled>("enabled", defaulted), field<&A::waveform>("waveform", defaulted),
                                  field<&A::mode>("mode", defaulted), field<&A::speed_hz>("speed_hz", defaulted),
                                  field<&A::amount>("amount", defaulted), field<&A::phase>("phase", defaulted),
                                  field<&A::range_in>("range_in", defaulted),
                                  field<&A::range_out>("range_out", defaulted)}};

using U = UserShaderEffect;
const json::RecordDef kEntry{"struct UserShaderEffect",
                             {field<&U::id>("id", defaulted), field<&U::effect_type>("effect_type", defaulted),
                              field<&U::shader_id>("shader_id"), field<&U::name>("name", defaulted),
                              field<&U::enabled>("enabled", defaulted), field<&U::inputs>("inputs", defaulted),
                              field<&U::animations>("animations", defaulted)}};

template <class Enum, std::size_t N>
Enum read_named(const json::Node& node, json::Context& context, const std::array<std::string_view, N>& names) {
    return static_cast<Enum>(json::read_unit_enum(node, context, names));
}

template <class Enum, std::size_t N>
json::Node write_named(Enum value, const std::array<std::string_view, N>& names) {
    return json::write_enum(value, names);
}

}  // namespace

void read_json(const json::Node& node, json::Context& context, UserEffectType& out) {
    out = read_named<UserEffectType>(node, context, kEffectTypes);
}
void read_json(const json::Node& node, json::Context& context, UserEffectAnimMode& out) {
    out = read_named<UserEffectAnimMode>(node, context, kAnimModes);
}
void read_json(const json::Node& node, json::Context& context, UserEffectAnimWaveform& out) {
    out = read_named<UserEffectAnimWaveform>(node, context, kWaveforms);
}
json::Node to_node(UserEffectType value) { return write_named(value, kEffectTypes); }
json::Node to_node(UserEffectAnimMode value) { return write_named(value, kAnimModes); }
json::Node to_node(UserEffectAnimWaveform value) { return write_named(value, kWaveforms); }

void read_json(const json::Node& node, json::Context& context, UserEffectParamAnimation& out) {
    json::read_record(node, context, out, kAnimation);
}
void read_json(const json::Node& node, json::Context& context, UserShaderEffect& out) {
    json::read_record(node, context, out, kEntry);
}
json::Node to_node(const UserEffectParamAnimation& value) { return json::write_record(value, kAnimation); }
json::Node to_node(const UserShaderEffect& value) { return json::write_record(value, kEntry); }

}  // namespace effects
