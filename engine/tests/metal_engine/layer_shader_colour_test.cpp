// The layer shader's colour, blending and generator rules at chosen pixels:
// whole layers through the compositor, and the colour and generator functions
// through a small probe program that draws one function over a target.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "metal_engine/colour_glsl.hpp"
#include "metal_engine/metal_compositor.hpp"
#include "metal_engine/procedural_glsl.hpp"

namespace metal_engine {
namespace {

constexpr std::uint32_t kSize = 16;

const char* const kProbeVertex = R"(
const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
                                vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }
)";

// kind.x picks the function; a, b colours; p, q, r parameters.
const char* const kProbeBlock = R"(
layout(std140, binding = 0) uniform Probe { vec4 kind; vec4 a; vec4 b; vec4 p; vec4 q; vec4 r; } probe;
)";

const char* const kProbeFragment = R"(
layout(location = 0) out vec4 out_color;
void main() {
    vec2 uv = gl_FragCoord.xy / vec2(16.0);
    int kind = int(probe.kind.x + 0.5);
    vec4 c = vec4(0.0);
    if (kind == 1) c = gen_checkerboard(uv, probe.a, probe.b, probe.p.x);
    else if (kind == 2) c = gen_gradient(uv, probe.a, probe.b, probe.p.x);
    else if (kind == 3) c = gen_noise(uv, probe.p.x);
    else if (kind == 4) c = gen_testpattern(uv, probe.p);
    else if (kind == 5) c = gen_shape(uv, probe.p.x, probe.p.y, probe.p.z, probe.p.w, probe.q.xy, probe.q.zw,
                                       probe.r.xy, probe.r.z, probe.a, probe.b);
    else if (kind == 6) c = vec4(transfer_to_linear(probe.a.rgb, probe.p.x, probe.p.y), 1.0);
    else if (kind == 7) c = vec4(tonemap_hdr_linear_to_sdr(probe.a.rgb, int(probe.p.x), probe.p.y), 1.0);
    else if (kind == 8) c = gen_stroboscope(probe.p.x, probe.p.y, probe.a, probe.b);
    out_color = c;
}
)";

using Vec4 = std::array<float, 4>;

struct ProbeUniforms {
    Vec4 kind{}, a{}, b{}, p{}, q{}, r{};
};

float half_to_float(std::uint16_t h) {
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
    return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

class LayerShaderColour : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto device = MetalDevice::create();
        ASSERT_TRUE(device) << device.error();
        device_ = std::move(*device);
        std::string defines = "#define OUTPUT_HDR 0\n#define EXPAND_VIDEO_RANGE 1\n";
        defines.append("#define SDR_ENGINE_HDR_TONEMAP_ENABLED 1\n#define SDR_ENGINE_HDR_TONEMAP_MODE 2\n");
        defines.append("#define SDR_ENGINE_HDR_TONEMAP_EXPOSURE 1.0\n");
        std::string fragment = kProbeBlock;
        fragment.append(kColourGlsl);
        fragment.append(kProceduralGlsl);
        fragment.append(kProbeFragment);
        auto pipeline = platform::gpu::Pipeline::create(defines, kProbeVertex, fragment);
        ASSERT_TRUE(pipeline) << pipeline.error().message;
        probe_ = std::make_unique<platform::gpu::Pipeline>(std::move(*pipeline));
        auto compositor = MetalCompositor::create(device_, kSize, kSize);
        ASSERT_TRUE(compositor) << compositor.error();
        compositor_ = std::move(*compositor);
    }
    static void TearDownTestSuite() {
        compositor_.reset();
        probe_.reset();
        device_.reset();
    }

    // RGBA floats of the probe's output at (x, y).
    static Vec4 probe_at(const ProbeUniforms& uniforms, std::uint32_t x, std::uint32_t y) {
        auto target = platform::gpu::Texture::create(device_->device(), kSize, kSize, platform::gpu::PixelFormat::rgba16f);
        EXPECT_TRUE(target);
        platform::gpu::DrawCall call;
        call.pipeline = probe_.get();
        call.target = target->get();
        call.uniforms = std::as_bytes(std::span(&uniforms, 1));
        device_->device().draw(call);
        const auto bytes = (*target)->read_pixels();
        Vec4 out{};
        for (int channel = 0; channel < 4; ++channel) {
            const std::size_t at = ((static_cast<std::size_t>(y) * kSize + x) * 4 + channel) * 2;
            out[channel] = half_to_float(static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
        }
        return out;
    }

    // RGBA bytes of a composition of the given layers at (x, y).
    static std::array<int, 4> composite_at(std::vector<CompositorLayer> layers, std::uint32_t x, std::uint32_t y) {
        auto texture = compositor_->composite(layers, 0.0f);
        EXPECT_TRUE(texture);
        const auto bytes = (*texture)->read_pixels();
        const std::size_t i = (static_cast<std::size_t>(y) * kSize + x) * 4;
        return {bytes[i + 2], bytes[i + 1], bytes[i], bytes[i + 3]};
    }

    static std::shared_ptr<MetalDevice> device_;
    static std::unique_ptr<platform::gpu::Pipeline> probe_;
    static std::unique_ptr<MetalCompositor> compositor_;
};
std::shared_ptr<MetalDevice> LayerShaderColour::device_;
std::unique_ptr<platform::gpu::Pipeline> LayerShaderColour::probe_;
std::unique_ptr<MetalCompositor> LayerShaderColour::compositor_;

CompositorLayer solid_layer(Rgba colour, float opacity = 1.0f, BlendMode blend = BlendMode::Normal) {
    CompositorLayer layer;
    layer.content = content::Solid{colour};
    layer.opacity = opacity;
    layer.blend_mode = blend;
    return layer;
}

TEST_F(LayerShaderColour, WholeLayersBlendAndKeyAtChosenPixels) {
    struct Case {
        const char* name;
        std::vector<CompositorLayer> layers;
        std::uint32_t x, y;
        std::array<int, 4> expected;
    };
    CompositorLayer grey_keyed = solid_layer({0.5f, 0.5f, 0.5f, 1.0f});
    grey_keyed.chroma_key.enabled = true;
    grey_keyed.chroma_key.tolerance = 1.0f;
    CompositorLayer cropped_away;
    {
        auto blue = platform::gpu::Texture::create(device_->device(), 4, 4, platform::gpu::PixelFormat::rgba8);
        EXPECT_TRUE(blue);
        std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
        for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i + 2] = pixels[i + 3] = 255;
        (*blue)->upload(pixels);
        cropped_away.content = content::Texture{*blue};
        cropped_away.content_width = 4;
        cropped_away.content_height = 4;
        cropped_away.crop.left = 2;
        cropped_away.crop.right = 2;
    }
    CompositorLayer checker;
    checker.content = content::Checkerboard{4.0f, {1, 0, 0, 1}, {0, 0, 1, 1}};
    const Case cases[] = {
        {"add clamps at 1",
         {solid_layer({0.8f, 0.8f, 0.8f, 1.0f}), solid_layer({0.6f, 0.6f, 0.6f, 1.0f}, 1.0f, BlendMode::Add)},
         3, 3, {255, 255, 255, 255}},
        {"alpha 0.5 over transparent", {solid_layer({1, 1, 1, 1}, 0.5f)}, 8, 8, {128, 128, 128, 128}},
        {"grey is never chroma-keyed", {grey_keyed}, 5, 5, {128, 128, 128, 255}},
        {"an empty crop window draws nothing over what is below", {solid_layer({1, 0, 0, 1}), cropped_away}, 8, 8,
         {255, 0, 0, 255}},
        {"checkerboard top-left cell is colour A", {checker}, 0, 0, {255, 0, 0, 255}},
        {"checkerboard second cell is colour B", {checker}, 5, 0, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        const auto got = composite_at(c.layers, c.x, c.y);
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(got[channel], c.expected[channel], 1) << c.name << " channel " << channel;
        }
    }
}

TEST_F(LayerShaderColour, ColourAndGeneratorFunctionsAtChosenPixels) {
    struct Case {
        const char* name;
        ProbeUniforms uniforms;
        std::uint32_t x, y;
        Vec4 expected;
        float tolerance;
    };
    const Vec4 red{1, 0, 0, 1};
    const Vec4 blue{0, 0, 1, 1};
    const Vec4 white{1, 1, 1, 1};
    const Case cases[] = {
        {"PQ 0.508078 is 100 cd/m2 (bi-planar: no range expansion)", {{6}, {0.508078f, 0.751827f, 1.0f}, {}, {4, 8}}, 0, 0, {1.0f, 10.0f, 64.0f, 1}, 0.02f},
        {"HLG 0.5 and 1.0", {{6}, {0.5f, 1.0f, 0.0f}, {}, {5, 8}}, 0, 0, {1.0f / 12.0f, 1.0f, 0.0f, 1}, 0.003f},
        {"BT.709 texture range expands before decoding", {{6}, {64.0f / 1023, 940.0f / 1023, 0.5f}, {}, {3, 0}}, 0, 0,
         {0.0f, 1.0f, 0.2242f, 1}, 0.003f},
        {"bi-planar BT.709 is not expanded twice", {{6}, {64.0f / 1023, 0, 0}, {}, {3, 8}}, 0, 0,
         {0.0052f, 0, 0, 1}, 0.0005f},
        {"ACES maps 1.0 to 0.8038 before encoding", {{7}, {1, 1, 1}, {}, {2, 1}}, 0, 0, {0.9082f, 0.9082f, 0.9082f, 1},
         0.003f},
        {"checkerboard 8 cells: top-left A", {{1}, red, blue, {8}}, 0, 0, red, 0.001f},
        {"checkerboard 8 cells: next cell B", {{1}, red, blue, {8}}, 2, 0, blue, 0.001f},
        {"gradient 90 degrees: top is A", {{2}, red, blue, {90}}, 8, 0, {0.97f, 0, 0.03f, 1}, 0.02f},
        {"gradient 90 degrees: bottom is B", {{2}, red, blue, {90}}, 8, 15, {0.03f, 0, 0.97f, 1}, 0.02f},
        {"gradient 45 degrees: top-left corner pure A", {{2}, red, blue, {45}}, 0, 0, red, 0.001f},
        {"noise is grey and opaque", {{3}, {}, {}, {7}}, 4, 9, {-1, -1, -1, 1}, 0.001f},
        {"test pattern wraps to the left edge", {{4}, {}, {}, {0.99f, 1.0f, 0.1f, 0}}, 0, 8, white, 0.001f},
        {"test pattern is black away from the line", {{4}, {}, {}, {0.99f, 1.0f, 0.1f, 0}}, 8, 8, {0, 0, 0, 1}, 0.001f},
        {"stroboscope 2 Hz shows A at 0.2 s", {{8}, red, blue, {0.2f, 2.0f}}, 0, 0, red, 0.001f},
        {"stroboscope 2 Hz shows B at 0.3 s", {{8}, red, blue, {0.3f, 2.0f}}, 0, 0, blue, 0.001f},
        {"ellipse is filled at its centre", {{5}, red, blue, {2, 0, 0, 6}, {0.5f, 0.5f, 0, 0}}, 8, 8, red, 0.001f},
        {"ellipse is empty at the corner", {{5}, red, blue, {2, 0, 0, 6}, {0.5f, 0.5f, 0, 0}}, 0, 0, {1, 0, 0, 0}, 0.001f},
        // Anti-aliasing spans about one pixel here, so the stroke is judged loosely.
        {"stroke lies inside the outline", {{5}, red, blue, {0, 0.2f, 0, 4}, {0.9f, 0.9f, 0, 0}}, 1, 8, blue, 0.05f},
        {"zero stroke width draws no stroke", {{5}, red, blue, {0, 0.0f, 0, 4}, {0.9f, 0.9f, 0, 0}}, 1, 8, red, 0.001f},
    };
    for (const auto& c : cases) {
        const Vec4 got = probe_at(c.uniforms, c.x, c.y);
        if (c.expected[0] < 0.0f) {
            EXPECT_NEAR(got[0], got[1], 1e-3) << c.name;
            EXPECT_NEAR(got[1], got[2], 1e-3) << c.name;
            EXPECT_NEAR(got[3], 1.0f, 1e-3) << c.name;
            continue;
        }
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(got[channel], c.expected[channel], c.tolerance) << c.name << " channel " << channel;
        }
    }
}

}  // namespace
}  // namespace metal_engine
