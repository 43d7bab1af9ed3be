// Member table of the audio group; every member has a value for absence.
#include "effects/layer_effects_json.hpp"
#include "json/read.hpp"

namespace effects {
namespace {

using json::defaulted;
using json::field;

const json::RecordDef kAudio{"struct AudioEffect",
                             {field<&AudioEffect::volume>("volume", defaulted),
                              field<&AudioEffect::mute>("mute", defaulted),
                              field<&AudioEffect::gain_db>("gain_db", defaulted),
                              field<&AudioEffect::eq_low>("eq_low", defaulted),
                              field<&AudioEffect::eq_mid>("eq_mid", defaulted),
                              field<&AudioEffect::eq_high>("eq_high", defaulted)}};

}  // namespace

void read_json(const json::Node& node, json::Context& context, AudioEffect& out) {
    json::read_record(node, context, out, kAudio);
}
json::Node to_node(const AudioEffect& value) { return json::write_record(value, kAudio); }

}  // namespace effects
