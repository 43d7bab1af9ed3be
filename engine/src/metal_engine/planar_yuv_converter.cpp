#include "metal_engine/planar_yuv_converter.hpp"

#include <span>
#include <string>

#include "metal_engine/fullscreen_quad_glsl.hpp"

namespace metal_engine {
namespace {

// Luma is read texel for texel; chroma through the linear sampler. Across a
// row the sampler's texel centres sit where the CPU conversion places the
// chroma samples, so half-width chroma is interpolated with the same weights
// (¼, ¾). Down a column that conversion sites chroma row j on luma row
// 2j + 1, half a luma row above the texel centre: half-height chroma is
// sampled that much higher (weights 1 and ½, ½).
const char* const kConvertFragment = R"(
layout(std140, binding = 0) uniform ConvertUniforms {
    vec4 coding;  // texture value to code, luma black, luma span (black to white)
    vec4 chroma;  // zero code, span (−½ to +½), row offset in texture coordinates
    vec4 matrix;  // Cr to R, Cb to G, Cr to G, Cb to B
};
layout(binding = 0) uniform sampler2D luma_plane;
layout(binding = 1) uniform sampler2D cb_plane;
layout(binding = 2) uniform sampler2D cr_plane;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() {
    ivec2 size = textureSize(luma_plane, 0);
    ivec2 texel = min(ivec2(v_uv * vec2(size)), size - 1);
    float code_scale = coding.x;
    float y = (round(texelFetch(luma_plane, texel, 0).r * code_scale) - coding.y) / coding.z;
    vec2 chroma_uv = v_uv + vec2(0.0, chroma.z);
    float cb = (texture(cb_plane, chroma_uv).r * code_scale - chroma.x) / chroma.y;
    float cr = (texture(cr_plane, chroma_uv).r * code_scale - chroma.x) / chroma.y;
    vec3 rgb = vec3(y + matrix.x * cr, y - matrix.y * cb - matrix.z * cr, y + matrix.w * cb);
    out_color = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

struct ConvertUniforms {
    std::array<float, 4> coding;
    std::array<float, 4> chroma;
    std::array<float, 4> matrix;
};

ConvertUniforms uniforms_for(const platform::av::Picture& picture) {
    const platform::av::YuvCoding& yuv = picture.yuv;
    // Video range: black at 16 and white at 235 for luma, chroma spanning
    // ±112 about 128, all scaled by 2^(depth − 8).
    const float depth_scale = static_cast<float>(1 << (yuv.bit_depth - 8));
    const float code_scale = yuv.bit_depth > 8 ? 65535.0f : 255.0f;
    const float kr = yuv.red_weight;
    const float kb = yuv.blue_weight;
    const float kg = 1.0f - kr - kb;
    ConvertUniforms uniforms{};
    uniforms.coding = {code_scale, 16.0f * depth_scale, 219.0f * depth_scale, 0.0f};
    const bool half_height = picture.planes[1].height < picture.planes[0].height;
    const float row_offset = half_height ? -0.5f / static_cast<float>(picture.height) : 0.0f;
    uniforms.chroma = {128.0f * depth_scale, 224.0f * depth_scale, row_offset, 0.0f};
    uniforms.matrix = {2.0f * (1.0f - kr), 2.0f * kb * (1.0f - kb) / kg, 2.0f * kr * (1.0f - kr) / kg,
                       2.0f * (1.0f - kb)};
    return uniforms;
}

common::Result<void> upload_plane(platform::gpu::Device& device, platform::gpu::TexturePtr& texture,
                                  const platform::av::PicturePlane& plane, platform::gpu::PixelFormat format) {
    const std::size_t sample_bytes = platform::gpu::bytes_per_pixel(format);
    const std::size_t row_bytes = static_cast<std::size_t>(plane.width) * sample_bytes;
    // GL reads whole samples from exactly the bytes the plane spans.
    if (plane.data == nullptr || plane.width == 0 || plane.height == 0 || plane.stride_bytes <= 0 ||
        static_cast<std::size_t>(plane.stride_bytes) < row_bytes ||
        static_cast<std::size_t>(plane.stride_bytes) % sample_bytes != 0) {
        return common::fail("Failed to upload video frame: plane of " + std::to_string(plane.width) +
                            " samples has a row pitch of " + std::to_string(plane.stride_bytes) + " bytes");
    }
    if (!texture || texture->width() != plane.width || texture->height() != plane.height ||
        texture->format() != format) {
        auto created = platform::gpu::Texture::create(device, plane.width, plane.height, format);
        if (!created) return common::fail("Failed to upload video frame: " + created.error());
        texture = std::move(*created);
    }
    const std::size_t stride = static_cast<std::size_t>(plane.stride_bytes);
    texture->upload(std::span(plane.data, stride * (plane.height - 1) + row_bytes), stride);
    return {};
}

}  // namespace

common::Result<PlanarYuvConverter> PlanarYuvConverter::create() {
    auto pipeline = platform::gpu::Pipeline::create("", kFullscreenQuadVertex, kConvertFragment);
    if (!pipeline) {
        return common::fail("Failed to compile the video conversion shader: " + pipeline.error().message);
    }
    return PlanarYuvConverter(std::move(*pipeline));
}

common::Result<void> PlanarYuvConverter::convert(platform::gpu::Device& device, const platform::av::Picture& picture,
                                                 platform::gpu::Texture& target) {
    if (!picture.is_planar_yuv() || (picture.yuv.bit_depth != 8 && picture.yuv.bit_depth != 10)) {
        return common::fail("Failed to convert video frame: not 8- or 10-bit planar Y'CbCr");
    }
    const auto format = picture.yuv.bit_depth > 8 ? platform::gpu::PixelFormat::r16 : platform::gpu::PixelFormat::r8;
    for (std::size_t plane = 0; plane < planes_.size(); ++plane) {
        if (auto done = upload_plane(device, planes_[plane], picture.planes[plane], format); !done) return done;
    }
    const ConvertUniforms uniforms = uniforms_for(picture);
    const std::array<platform::gpu::TextureBinding, 3> bindings{
        platform::gpu::TextureBinding{planes_[0].get(), platform::gpu::SamplerKind::plain},
        platform::gpu::TextureBinding{planes_[1].get(), platform::gpu::SamplerKind::plain},
        platform::gpu::TextureBinding{planes_[2].get(), platform::gpu::SamplerKind::plain}};
    platform::gpu::DrawCall call;
    call.pipeline = &pipeline_;
    call.target = &target;
    call.textures = bindings;
    call.uniforms = std::as_bytes(std::span(&uniforms, 1));
    call.vertex_count = 4;
    call.triangle_strip = true;
    device.draw(call);
    return {};
}

}  // namespace metal_engine
