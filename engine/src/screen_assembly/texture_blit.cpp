#include "screen_assembly/texture_blit.hpp"

namespace screen_assembly {

namespace {

bool is_eight_bit_rgba(platform::gpu::PixelFormat format) {
    // BGRA8 is stored as RGBA8; only its transfers differ.
    return format == platform::gpu::PixelFormat::bgra8 || format == platform::gpu::PixelFormat::rgba8;
}

}  // namespace

bool textures_share_storage(platform::gpu::PixelFormat a, platform::gpu::PixelFormat b) {
    return a == b || (is_eight_bit_rgba(a) && is_eight_bit_rgba(b));
}

void blit_texture(platform::gpu::Device& device, const platform::gpu::Texture& source, platform::gpu::Texture& destination) {
    const bool same_size = source.width() == destination.width() && source.height() == destination.height();
    if (same_size && textures_share_storage(source.format(), destination.format())) {
        device.copy_texture(source, destination);
        return;
    }
    device.blit(source, destination, {0, 0, destination.width(), destination.height()},
                same_size ? platform::gpu::BlitFilter::nearest : platform::gpu::BlitFilter::linear);
}

void blit_texture_into_rect(platform::gpu::Device& device, const platform::gpu::Texture& source,
                            platform::gpu::Texture& destination, TextureRect rect) {
    device.blit(source, destination, rect, platform::gpu::BlitFilter::linear);
}

}  // namespace screen_assembly
