#pragma once
// Copies one texture into another on the GPU, whatever their sizes and
// formats: a plain image copy when the two are stored alike and equal in
// size, otherwise a framebuffer blit that scales (linear) and converts (a
// 16-bit float picture into an 8-bit target cannot be a plain copy).
#include "platform/gpu/gpu.hpp"

namespace screen_assembly {

// The two are stored alike: a plain copy moves their texels unchanged.
bool textures_share_storage(platform::gpu::PixelFormat a, platform::gpu::PixelFormat b);
// Records the copy; the caller commits.
void blit_texture(platform::gpu::Device& device, const platform::gpu::Texture& source, platform::gpu::Texture& destination);

// A rectangle of a texture in texels, rows counted from the top.
using TextureRect = platform::gpu::TextureRect;
// The whole source scaled (linear) into the rectangle of the destination;
// the rest of the destination is left as it was. Records; the caller commits.
void blit_texture_into_rect(platform::gpu::Device& device, const platform::gpu::Texture& source,
                            platform::gpu::Texture& destination, TextureRect rect);

}  // namespace screen_assembly
