#include "effects/layer_effects.hpp"

namespace effects {

// The default set is the reference: a clip or slot never edited must leave
// the layer's own effects in force, and any edit, however small, must win.
bool is_neutral(const LayerEffects& effects) { return effects == LayerEffects{}; }

}  // namespace effects
