#include "metal_engine/encoder_size.hpp"

#include <cmath>

namespace metal_engine {

std::pair<std::uint32_t, std::uint32_t> calculate_encoder_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t encoder_height = height >= 4000 ? 1080 : height >= 2000 ? 720 : height >= 1000 ? 540 : 360;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float encoder_width = static_cast<float>(encoder_height) * aspect;
    if (!(encoder_width > 0.0f) || !std::isfinite(encoder_width)) return {0, encoder_height};
    return {static_cast<std::uint32_t>(encoder_width), encoder_height};
}

}  // namespace metal_engine
