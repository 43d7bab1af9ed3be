#include "metal_engine/nv12_converter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "metal_engine/fullscreen_quad_glsl.hpp"

namespace metal_engine {
namespace {

// Rows of the target below the frame's height hold chroma. The codes are
// those the encoders' CPU conversion gives for full-range BGRA: luma
// 16 + 219·Y', chroma 128 + 224·(B' − Y') / 1.8556 and
// 128 + 224·(R' − Y') / 1.5748, rounded by the 8-bit target.
const char* const kNv12Fragment = R"(
layout(std140, binding = 0) uniform Nv12Uniforms {
    vec4 frame;  // luma width, luma height, 1 / width, 1 / height
};
layout(binding = 0) uniform sampler2D picture;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_value;

const vec3 kLumaWeights = vec3(0.2126, 0.7152, 0.0722);

// The picture at the centre of a luma sample, counted in samples from the top left.
vec3 colour_at(vec2 luma_sample) {
    return texture(picture, (luma_sample + vec2(0.5)) * frame.zw).rgb;
}

float luma_code(vec3 rgb) {
    return (16.0 + 219.0 * dot(kLumaWeights, rgb)) / 255.0;
}

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    int luma_rows = int(frame.y);
    if (texel.y < luma_rows) {
        vec2 left = vec2(float(2 * texel.x), float(texel.y));
        out_value = vec4(luma_code(colour_at(left)), luma_code(colour_at(left + vec2(1.0, 0.0))), 0.0, 1.0);
        return;
    }
    vec2 corner = vec2(float(2 * texel.x), float(2 * (texel.y - luma_rows)));
    vec3 rgb = 0.25 * (colour_at(corner) + colour_at(corner + vec2(1.0, 0.0)) + colour_at(corner + vec2(0.0, 1.0)) +
                       colour_at(corner + vec2(1.0, 1.0)));
    float y = dot(kLumaWeights, rgb);
    float cb = (rgb.b - y) / 1.8556;
    float cr = (rgb.r - y) / 1.5748;
    out_value = vec4((128.0 + 224.0 * cb) / 255.0, (128.0 + 224.0 * cr) / 255.0, 0.0, 1.0);
}
)";

struct Nv12Uniforms {
    std::array<float, 4> frame;
};

}  // namespace

Nv12Codes nv12_codes(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // The shader's sums, in single precision as it does them.
    const float r = static_cast<float>(red) / 255.0f;
    const float g = static_cast<float>(green) / 255.0f;
    const float b = static_cast<float>(blue) / 255.0f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const auto code = [](float value) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    };
    return {code(16.0f + 219.0f * y), code(128.0f + 224.0f * (b - y) / 1.8556f),
            code(128.0f + 224.0f * (r - y) / 1.5748f)};
}

Nv12Codes nv12_codes_for_clear_colour(const std::array<float, 4>& colour) {
    const auto stored = [](float value) {
        const float clamped = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
        return static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
    };
    return nv12_codes(stored(colour[0]), stored(colour[1]), stored(colour[2]));
}

void fill_nv12(std::vector<std::uint8_t>& frame, std::uint32_t width, std::uint32_t height, Nv12Codes codes) {
    const std::size_t luma_bytes = std::size_t{width} * height;
    const std::size_t chroma_bytes = std::size_t{width} * (height / 2);
    frame.resize(luma_bytes + chroma_bytes);
    std::memset(frame.data(), codes.luma, luma_bytes);
    std::uint8_t* chroma = frame.data() + luma_bytes;
    for (std::size_t pair = 0; pair + 1 < chroma_bytes; pair += 2) {
        chroma[pair] = codes.cb;
        chroma[pair + 1] = codes.cr;
    }
}

common::Result<Nv12Converter> Nv12Converter::create() {
    auto pipeline = platform::gpu::Pipeline::create("", kFullscreenQuadVertex, kNv12Fragment);
    if (!pipeline) {
        return common::fail("Failed to compile the NV12 conversion shader: " + pipeline.error().message);
    }
    return Nv12Converter(std::move(*pipeline));
}

std::pair<std::uint32_t, std::uint32_t> Nv12Converter::target_size(std::uint32_t frame_width,
                                                                   std::uint32_t frame_height) {
    return {frame_width / 2, frame_height / 2 * 3};
}

void Nv12Converter::convert(platform::gpu::Device& device, const platform::gpu::Texture& source,
                            platform::gpu::Texture& target) {
    const float width = static_cast<float>(target.width() * 2);
    const float height = static_cast<float>(target.height() / 3 * 2);
    const Nv12Uniforms uniforms{{width, height, 1.0f / width, 1.0f / height}};
    const std::array<platform::gpu::TextureBinding, 1> bindings{
        platform::gpu::TextureBinding{&source, platform::gpu::SamplerKind::plain}};
    platform::gpu::DrawCall call;
    call.pipeline = &pipeline_;
    call.target = &target;
    call.textures = bindings;
    call.uniforms = std::as_bytes(std::span(&uniforms, 1));
    call.vertex_count = 4;
    call.triangle_strip = true;
    device.draw(call);
}

}  // namespace metal_engine
