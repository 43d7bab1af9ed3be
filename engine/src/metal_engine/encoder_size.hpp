#pragma once
// The size the previews are drawn and encoded at for a composition size.
#include <cstdint>
#include <utility>

namespace metal_engine {

// Height 1080 from a 4000-line composition, 720 from 2000, 540 from 1000,
// else 360; the width keeps the aspect ratio (truncated, not made even).
std::pair<std::uint32_t, std::uint32_t> calculate_encoder_size(std::uint32_t width, std::uint32_t height);

}  // namespace metal_engine
