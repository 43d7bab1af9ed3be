#include "screen_assembly/atlas_composer.hpp"

#include "metal_engine/metal_engine.hpp"
#include "screen_assembly/async_blit.hpp"
#include "screen_assembly/texture_blit.hpp"

namespace screen_assembly {

namespace {

// A stuck driver slows the loop by this much at most; it never stops it.
constexpr std::chrono::milliseconds kComposeWaitTimeout{1000};

}  // namespace

common::Result<platform::gpu::TexturePtr> AtlasComposer::compose(metal_engine::MetalEngine& renderer, AsyncBlitLanes& lanes, std::uint32_t width,
                                                       std::uint32_t height, std::span<const AtlasRenderTile> tiles,
                                                       bool wait_for_completion) {
    if (width == 0 || height == 0) return common::fail("invalid atlas size");
    platform::gpu::Device& device = renderer.metal_device().device();
    if (!target_ || target_->width() != width || target_->height() != height) {
        auto created = platform::gpu::Texture::create(device, width, height, platform::gpu::PixelFormat::bgra8);
        if (!created) {
            target_.reset();
            return common::fail(created.error());
        }
        target_ = std::move(*created);
    }
    device.clear(*target_, {0.0f, 0.0f, 0.0f, 1.0f});
    for (const AtlasRenderTile& tile : tiles) {
        if (!tile.texture || tile.width == 0 || tile.height == 0 || tile.texture->width() == 0 ||
            tile.texture->height() == 0) {
            continue;
        }
        blit_texture_into_rect(device, *tile.texture, *target_, {tile.x, tile.y, tile.width, tile.height});
    }
    std::unique_ptr<InflightCopy> drawn = commit_inflight_copy(device);
    if (wait_for_completion || !track_async_blit_command_buffer(lanes, drawn, AsyncBlitLane::Atlas)) {
        drawn->wait(kComposeWaitTimeout);
    }
    return target_;
}

}  // namespace screen_assembly
