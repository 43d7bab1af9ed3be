#pragma once
// A picture drawn on the GPU as the NV12 frame an encoder takes: BT.709
// video range, the luma plane followed by the interleaved Cb/Cr plane, each
// chroma sample the mean of the 2x2 luma samples it covers. The target is
// an RG8 texture whose rows are the frame's rows byte for byte (two luma
// samples, or one Cb/Cr pair, per texel), so reading it back whole gives the
// frame with nothing left to convert: a quarter of the bytes of the BGRA
// picture at the frame's size, and no conversion on the CPU.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

// The codes one colour converts to.
struct Nv12Codes {
    std::uint8_t luma = 16;
    std::uint8_t cb = 128;
    std::uint8_t cr = 128;
    bool operator==(const Nv12Codes&) const = default;
};

// The codes for an 8-bit red, green and blue, as the conversion rounds them.
Nv12Codes nv12_codes(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// The codes for a texture cleared to `colour` (red, green, blue, alpha):
// each channel stored as 8 bits first, as the texture stores it.
Nv12Codes nv12_codes_for_clear_colour(const std::array<float, 4>& colour);
// `frame` sized and filled as a width x height (both even) NV12 frame of one
// colour: what the conversion gives for a picture of that colour, without
// drawing or reading anything back.
void fill_nv12(std::vector<std::uint8_t>& frame, std::uint32_t width, std::uint32_t height, Nv12Codes codes);

class Nv12Converter {
public:
    static common::Result<Nv12Converter> create();

    // The target's size for a frame of that size (both even).
    static std::pair<std::uint32_t, std::uint32_t> target_size(std::uint32_t frame_width, std::uint32_t frame_height);

    // Draws `source` into `target` (RG8, of target_size for the frame),
    // scaled to the frame through the linear sampler: a source up to twice
    // the frame's size in each direction is averaged texel for texel.
    void convert(platform::gpu::Device& device, const platform::gpu::Texture& source, platform::gpu::Texture& target);

private:
    explicit Nv12Converter(platform::gpu::Pipeline pipeline) : pipeline_(std::move(pipeline)) {}
    platform::gpu::Pipeline pipeline_;
};

}  // namespace metal_engine
