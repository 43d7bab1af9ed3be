#pragma once
// Copies one texture into another on the GPU, whatever their sizes and
// formats: a plain image copy when the two are stored alike and equal in
// size, otherwise a framebuffer blit that scales (linear) and converts (a
// 16-bit float picture into an 8-bit target cannot be a plain copy).
#include <cstdint>

#include "platform/gpu/gpu.hpp"

namespace screen_assembly {

// The two are stored alike: a plain copy moves their texels unchanged.
bool textures_share_storage(platform::gpu::PixelFormat a, platform::gpu::PixelFormat b);
// Records the copy; the caller commits.
void blit_texture(platform::gpu::Device& device, const platform::gpu::Texture& source, platform::gpu::Texture& destination);

// A rectangle of a texture in texels, rows counted from the top.
struct TextureRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// The whole source scaled (linear) into the rectangle of the destination;
// the rest of the destination is left as it was. Records; the caller commits.
void blit_texture_into_rect(const platform::gpu::Texture& source, platform::gpu::Texture& destination, TextureRect rect);

}  // namespace screen_assembly
