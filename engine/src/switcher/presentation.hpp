#pragma once
// How a switcher layer is presented (blend, fit, flip, crop, shader size) and
// the kinds of a screen transition. Timeline clips and grid slots carry the
// same types; the renderer decides how each value looks.
#include <cstdint>

namespace switcher {

// Enumerator order is the value's index in its JSON reading ("variant index").
enum class BlendMode : std::uint8_t { normal, add, screen, multiply, overlay, lighten, darken, difference, cut_fill };
enum class FitMode : std::uint8_t { fit, fill };  // no default of its own: a layer must carry one
enum class FlipMode : std::uint8_t { off, h, v };
enum class TransitionType : std::uint8_t {
    fade,
    crossfade,
    blur,
    cut,  // the only kind the switcher itself treats differently: it completes on the next update
    push_merge,
    zoom_merge,
    parallax_merge,
    layer_move,
};

// The two buses of a screen. Commands carry them as "pgm" and "pvw"; there is
// no JSON form of its own.
enum class BusType : std::uint8_t { pgm, pvw };

// Pixels cut off each edge of the layer's picture.
struct LayerCrop {
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    bool operator==(const LayerCrop&) const = default;
};

struct ShaderResolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ShaderResolution&) const = default;
};

}  // namespace switcher
