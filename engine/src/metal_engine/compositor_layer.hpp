#pragma once
// The compositor's per-layer input: resolved content (textures or generator
// parameters), placement, effects and the cut-and-fill mask. Textures are
// shared handles owned by the renderer's tables for at least the frame.
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "metal_engine/layer.hpp"
#include "platform/gpu/gpu.hpp"

namespace metal_engine {

using Rgba = std::array<float, 4>;

// Content kinds; the variant index is the content kind number.
namespace content {
struct Texture {
    platform::gpu::TexturePtr texture;
};
struct DisplayLinkNv12 {
    platform::gpu::TexturePtr luma;
    platform::gpu::TexturePtr chroma;
};
struct VideoNv12 {
    platform::gpu::TexturePtr luma;
    platform::gpu::TexturePtr chroma;
};
struct Solid {
    Rgba color{};
};
struct Checkerboard {
    float cells = 0.0f;
    Rgba color_a{};
    Rgba color_b{};
};
struct Gradient {
    float angle = 0.0f;
    Rgba color_start{};
    Rgba color_end{};
};
struct Shape {
    float kind = 0.0f;
    std::array<float, 11> params{};  // stroke width, corner radius, sides, size, size x/y, skew x/y, perspective x/y, soft edge
    Rgba fill{};
    Rgba stroke{};
};
struct Noise {
    float seed = 0.0f;
};
struct TestPattern {
    float time = 0.0f;
    float speed = 0.0f;
    float line_width = 0.0f;
    std::uint8_t direction = 0;
};
struct Stroboscope {
    float time = 0.0f;
    float speed = 0.0f;
    Rgba color_a{};
    Rgba color_b{};
};
// A texture that a generator made this frame; drawn exactly like Texture.
struct CopiedTexture {
    platform::gpu::TexturePtr texture;
};
}  // namespace content

using CompositorContent =
    std::variant<content::Texture, content::DisplayLinkNv12, content::VideoNv12, content::Solid,
                 content::Checkerboard, content::Gradient, content::Shape, content::Noise, content::TestPattern,
                 content::Stroboscope, content::CopiedTexture>;

// The first texture of a content, if it has one.
const platform::gpu::Texture* content_texture(const CompositorContent& content);

// The layer shader's source type code, colours and parameters of a content
// (texture kinds carry only their code).
struct GeneratorFields {
    float type = 0.0f;
    Rgba color_a{};
    Rgba color_b{};
    float param1 = 0.0f;
    float param2 = 0.0f;
};
GeneratorFields generator_fields(const CompositorContent& content);

struct CutFillMaskSource {
    float kind = 0.0f;  // the layer shader's source type code; 0 samples the mask texture
    Rgba color_a{};
    Rgba color_b{};
    float param1 = 0.0f;
    float param2 = 0.0f;
};

// Zero scale by default: a mask placed nowhere covers nothing.
struct CutFillMaskTransform {
    float x = 0.0f;
    float y = 0.0f;
    float scale_x = 0.0f;
    float scale_y = 0.0f;
    float rotation = 0.0f;
};

// Colour descriptions the layer shader reads; codes as in the shader.
enum class TransferCode : std::uint8_t { Unknown = 0, Linear = 1, Srgb = 2, Bt709 = 3, Pq = 4, Hlg = 5 };
enum class PrimariesCode : std::uint8_t { Unknown = 0, Bt709 = 1, DisplayP3 = 2, Bt2020 = 3 };

struct CompositorLayer {
    std::optional<CutFillMaskSource> mask_source;
    std::optional<CutFillMaskTransform> mask_transform;
    float blur_amount = 0.0f;
    bool blur_on = false;
    UpscaleEffect upscale;
    CompositorContent content = content::Solid{};
    float x = 0.0f;
    float y = 0.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    platform::gpu::TexturePtr mask_texture;
    std::uint64_t strobe_phase_key = 0;
    LayerCrop crop;
    BlendMode blend_mode = BlendMode::Normal;
    Slide2dEffect slide2d;
    BlackKeyEffect black_key;
    MirrorEffect mirror;
    HsbEffect hsb;
    ChromaKeyEffect chroma_key;
    StrobeEffect strobe;
    BorderEffect border;
    float rotation = 0.0f;
    float opacity = 1.0f;
    float aspect_ratio = 0.0f;
    std::uint32_t content_width = 1;
    std::uint32_t content_height = 1;
    PrimariesCode primaries = PrimariesCode::Bt709;
    TransferCode transfer = TransferCode::Srgb;
    FitMode fit_mode = FitMode::Fit;
    bool yuv_full_range = false;
    FlipMode flip = FlipMode::Off;
    std::uint8_t yuv_bit_depth = 0;
};

namespace render_frame_inner {

// A copy of a record's content; a copied generator texture becomes a plain texture.
CompositorContent clone_source(const CompositorContent& content);

// The template with the transform, opacity (never below 0), blur and crop
// replaced; used to draw one layer between its places on two buses.
CompositorLayer make_layer(const CompositorLayer& layer_template, bool blur_enabled, const LayerCrop& crop, float x,
                           float y, float scale_x, float scale_y, float rotation, float opacity, float blur_amount);

}  // namespace render_frame_inner
}  // namespace metal_engine
