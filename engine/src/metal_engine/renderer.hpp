#pragma once
// The blit renderer: one pipeline that draws a texture over a whole BGRA8
// target, upright and scaled with linear filtering, alpha copied as it is.
#include <cstdint>
#include <memory>

#include "common/result.hpp"
#include "metal_engine/metal_device.hpp"

namespace metal_engine {

class MetalRenderer {
public:
    // Fails with "Failed to compile blit shader: …" or "Failed to create blit pipeline: …".
    static common::Result<std::unique_ptr<MetalRenderer>> create(std::shared_ptr<MetalDevice> device,
                                                                 std::uint32_t width, std::uint32_t height);
    static common::Result<platform::gpu::Pipeline> create_blit_pipeline();

    // One full-screen triangle; the target is overwritten, not blended.
    void blit(const platform::gpu::Texture& source, platform::gpu::Texture& target);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    MetalRenderer(std::shared_ptr<MetalDevice> device, platform::gpu::Pipeline pipeline, std::uint32_t width,
                  std::uint32_t height)
        : device_(std::move(device)), blit_pipeline_(std::move(pipeline)), width_(width), height_(height) {}
    std::shared_ptr<MetalDevice> device_;
    platform::gpu::Pipeline blit_pipeline_;
    std::uint32_t width_;
    std::uint32_t height_;
};

}  // namespace metal_engine
