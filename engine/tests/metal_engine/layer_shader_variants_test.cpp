// Which layer program each layer draws with, and that every program draws the
// pixels the one program with every stage drew: blend modes at the target and
// in the shader, effect stages, and the copy of what a layer leaves uncovered.
#include <algorithm>
#include <cmath>

#include "engine_fixture.hpp"
#include "metal_engine/layer_shader_key.hpp"
#include "metal_engine/metal_compositor.hpp"

namespace metal_engine::testing {
namespace {

CompositorLayer solid_layer(Rgba colour, float opacity = 1.0f, BlendMode mode = BlendMode::Normal) {
    CompositorLayer layer;
    layer.content = content::Solid{colour};
    layer.opacity = opacity;
    layer.blend_mode = mode;
    return layer;
}

class LayerShaderVariantsTest : public EngineTest {
protected:
    // A compositor of its own, so the programs other tests compiled in the
    // engine's compositors do not count here.
    static std::unique_ptr<MetalCompositor> compositor(std::uint32_t width, std::uint32_t height) {
        auto created = MetalCompositor::create(engine().shared_device(), width, height);
        EXPECT_TRUE(created) << (created ? "" : created.error());
        if (!created) return nullptr;
        (*created)->set_shared_surface_enabled(false);
        return std::move(*created);
    }

    static std::array<int, 4> composite_at(MetalCompositor& target, const std::vector<CompositorLayer>& layers,
                                           std::uint32_t x, std::uint32_t y) {
        auto texture = target.composite(layers, 0.0f);
        EXPECT_TRUE(texture);
        return texture ? pixel(*texture, x, y) : std::array<int, 4>{};
    }
};

TEST_F(LayerShaderVariantsTest, KeysNameOnlyTheStagesALayerUses) {
    auto texture_layer = [] {
        CompositorLayer layer;
        layer.content = content::Texture{nullptr};
        return layer;
    };
    auto with = [](CompositorLayer layer, auto change) {
        change(layer);
        return layer;
    };
    auto key_with = [](auto change) {
        LayerShaderKey key;
        change(key);
        return key;
    };
    struct Case {
        const char* name;
        CompositorLayer layer;
        bool output_hdr;
        LayerShaderKey expected;
    };
    const Case cases[] = {
        {"plain solid", solid_layer({1, 0, 0, 1}), false, LayerShaderKey{}},
        {"plain solid at half opacity, added", solid_layer({1, 0, 0, 1}, 0.5f, BlendMode::Add), false, LayerShaderKey{}},
        {"plain texture", texture_layer(), false, key_with([](auto& k) { k.source = LayerShaderSource::texture; })},
        {"video", with(CompositorLayer{}, [](auto& l) { l.content = content::VideoNv12{}; }), false,
         key_with([](auto& k) { k.source = LayerShaderSource::biplanar; })},
        {"gradient", with(CompositorLayer{}, [](auto& l) { l.content = content::Gradient{}; }), false,
         key_with([](auto& k) { k.source = LayerShaderSource::generator; })},
        {"flipped texture", with(texture_layer(), [](auto& l) { l.flip = FlipMode::Horizontal; }), false,
         key_with([](auto& k) { k.source = LayerShaderSource::texture; k.geometry = true; })},
        {"cropped texture", with(texture_layer(), [](auto& l) { l.crop.left = 1; }), false,
         key_with([](auto& k) { k.source = LayerShaderSource::texture; k.geometry = true; })},
        {"mirror switched on in mode off", with(texture_layer(), [](auto& l) { l.mirror.enabled = true; }), false,
         key_with([](auto& k) { k.source = LayerShaderSource::texture; })},
        {"blurred texture", with(texture_layer(), [](auto& l) { l.blur_on = true; }), false,
         key_with([](auto& k) { k.source = LayerShaderSource::texture; k.blur = true; })},
        {"blur on a solid has nothing to blur", with(solid_layer({1, 0, 0, 1}), [](auto& l) { l.blur_on = true; }),
         false, LayerShaderKey{}},
        {"HSB", with(solid_layer({1, 0, 0, 1}), [](auto& l) { l.hsb.enabled = true; }), false,
         key_with([](auto& k) { k.hsb = true; })},
        {"chroma key", with(solid_layer({1, 0, 0, 1}), [](auto& l) { l.chroma_key.enabled = true; }), false,
         key_with([](auto& k) { k.keys = true; })},
        {"strobe", with(solid_layer({1, 0, 0, 1}), [](auto& l) { l.strobe.enabled = true; }), false,
         key_with([](auto& k) { k.strobe = true; })},
        {"border", with(solid_layer({1, 0, 0, 1}), [](auto& l) { l.border.enabled = true; }), false,
         key_with([](auto& k) { k.border = true; })},
        {"PQ texture is tone-mapped", with(texture_layer(), [](auto& l) { l.transfer = TransferCode::Pq; }), false,
         key_with([](auto& k) { k.source = LayerShaderSource::texture; k.colour_stage = true; })},
        {"PQ on a generator is not", with(solid_layer({1, 0, 0, 1}), [](auto& l) { l.transfer = TransferCode::Pq; }),
         false, LayerShaderKey{}},
        {"every layer of a float composition", solid_layer({1, 0, 0, 1}), true,
         key_with([](auto& k) { k.colour_stage = true; })},
        {"multiply reads the composition", solid_layer({1, 0, 0, 1}, 1.0f, BlendMode::Multiply), false,
         key_with([](auto& k) { k.blend_code = 3; k.target_blends = false; })},
        {"cut and fill keeps its mask", solid_layer({1, 0, 0, 1}, 1.0f, BlendMode::CutFill), false,
         key_with([](auto& k) { k.blend_code = 8; })},
        {"a colour below zero blends in the shader", solid_layer({-0.5f, 0, 0, 1}), false,
         key_with([](auto& k) { k.target_blends = false; })},
        {"a float composition never clamps it", solid_layer({-0.5f, 0, 0, 1}), true,
         key_with([](auto& k) { k.colour_stage = true; })},
        {"a border colour below zero too",
         with(solid_layer({1, 0, 0, 1}), [](auto& l) { l.border.enabled = true; l.border.color = {-1, 0, 0, 1}; }),
         false, key_with([](auto& k) { k.border = true; k.target_blends = false; })},
    };
    for (const auto& c : cases) {
        const LayerShaderKey key = layer_shader_key(c.layer, c.output_hdr);
        EXPECT_EQ(key, c.expected) << c.name;
        const bool stages = key.geometry || key.blur || key.hsb || key.keys || key.strobe || key.border ||
                            key.colour_stage || key.blend_code != 0 || !key.target_blends;
        EXPECT_EQ(key.is_plain(), !stages) << c.name;
    }
}

TEST_F(LayerShaderVariantsTest, LayersWithTheSameNeedsShareOneProgram) {
    auto target = compositor(8, 8);
    ASSERT_TRUE(target);
    const auto texture = filled({10, 20, 30, 255});
    CompositorLayer picture;
    picture.content = content::Texture{texture};
    picture.content_width = picture.content_height = 2;
    auto hsb = [](float brightness) {
        CompositorLayer layer = solid_layer({0.2f, 0.4f, 0.6f, 1});
        layer.hsb.enabled = true;
        layer.hsb.brightness = brightness;
        return layer;
    };
    struct Step {
        const char* name;
        std::vector<CompositorLayer> layers;
        std::size_t new_programs;
    };
    const Step steps[] = {
        {"plain layers use the programs made with the compositor",
         {solid_layer({1, 0, 0, 1}), picture, solid_layer({0, 1, 0, 1}, 0.5f, BlendMode::Add),
          solid_layer({0, 0, 1, 1}, 0.5f, BlendMode::Screen)},
         0},
        {"two HSB layers share one program", {hsb(0.1f), hsb(-0.2f)}, 1},
        {"another HSB layer later takes the same one", {solid_layer({1, 1, 1, 1}), hsb(0.3f)}, 0},
        {"multiply needs its own", {solid_layer({1, 1, 1, 1}), solid_layer({1, 0, 0, 1}, 1.0f, BlendMode::Multiply)}, 1},
    };
    for (const auto& step : steps) {
        const std::size_t before = target->layer_program_count();
        ASSERT_TRUE(target->composite(step.layers, 0.0f)) << step.name;
        EXPECT_EQ(target->layer_program_count() - before, step.new_programs) << step.name;
    }
}

// What the one program with every stage computes for a layer of colour `s`
// and alpha `a` over an opaque composition `d`, as bytes.
std::array<int, 4> shader_blend(std::array<int, 4> below, Rgba colour, float alpha, BlendMode mode) {
    std::array<int, 4> out{};
    for (int i = 0; i < 3; ++i) {
        const double d = below[i] / 255.0;
        const double s = colour[i];
        double blended = s;
        switch (mode) {
            case BlendMode::Add: blended = d + s; break;
            case BlendMode::Screen: blended = 1.0 - (1.0 - d) * (1.0 - s); break;
            case BlendMode::Multiply: blended = d * s; break;
            case BlendMode::Overlay: blended = d < 0.5 ? 2.0 * d * s : 1.0 - 2.0 * (1.0 - d) * (1.0 - s); break;
            case BlendMode::Lighten: blended = std::max(d, s); break;
            case BlendMode::Darken: blended = std::min(d, s); break;
            case BlendMode::Difference: blended = std::abs(d - s); break;
            default: break;
        }
        out[i] = static_cast<int>(std::lround(std::clamp(d * (1.0 - alpha) + blended * alpha, 0.0, 1.0) * 255.0));
    }
    out[3] = 255;
    return out;
}

TEST_F(LayerShaderVariantsTest, EveryBlendModeDrawsWhatTheShaderBlendComputes) {
    auto target = compositor(8, 8);
    ASSERT_TRUE(target);
    const Rgba below{0.2f, 0.6f, 0.8f, 1.0f};  // bytes 51, 153, 204: exact in 8 bits
    struct Case {
        const char* name;
        Rgba colour;
        BlendMode mode;
    };
    const Case cases[] = {
        {"normal", {0.7f, 0.3f, 0.5f, 1}, BlendMode::Normal},
        {"add", {0.7f, 0.3f, 0.5f, 1}, BlendMode::Add},
        {"screen", {0.7f, 0.3f, 0.5f, 1}, BlendMode::Screen},
        {"multiply", {0.7f, 0.3f, 0.5f, 1}, BlendMode::Multiply},
        {"overlay", {0.7f, 0.3f, 0.5f, 1}, BlendMode::Overlay},
        {"lighten", {0.7f, 0.3f, 0.5f, 1}, BlendMode::Lighten},
        {"darken", {0.7f, 0.3f, 0.5f, 1}, BlendMode::Darken},
        {"difference", {0.7f, 0.3f, 0.5f, 1}, BlendMode::Difference},
        // Colour times alpha above 1 ends at 1 at the target as in the shader.
        {"normal, colour above one", {1.5f, 1.2f, 0.5f, 1}, BlendMode::Normal},
        {"add, colour above one", {1.5f, 1.2f, 0.5f, 1}, BlendMode::Add},
        {"screen, colour above one", {1.5f, 1.2f, 0.5f, 1}, BlendMode::Screen},
        // An 8-bit target would clamp a colour below zero before blending.
        {"normal, colour below zero", {-0.5f, 0.3f, 0.5f, 1}, BlendMode::Normal},
        {"add, colour below zero", {-0.5f, 0.3f, 0.5f, 1}, BlendMode::Add},
    };
    const std::array<int, 4> below_bytes{51, 153, 204, 255};
    for (const auto& c : cases) {
        const float opacity = 0.6f;
        const auto seen = composite_at(*target, {solid_layer(below), solid_layer(c.colour, opacity, c.mode)}, 3, 3);
        // ±1: the target's blending rounds colour times alpha to 8 bits
        // before it adds the composition, the shader rounds once at the end.
        expect_pixel(seen, shader_blend(below_bytes, c.colour, opacity, c.mode), 1, c.name);
    }
    // Cut and fill is normal blending with the mask's coverage in the alpha.
    CompositorLayer fill = solid_layer({0.7f, 0.3f, 0.5f, 1}, 0.6f, BlendMode::CutFill);
    fill.mask_source = CutFillMaskSource{1.0f, {1, 1, 1, 1}, {}, 0, 0};
    fill.mask_transform = CutFillMaskTransform{0, 0, 1, 1, 0};
    expect_pixel(composite_at(*target, {solid_layer(below), fill}, 3, 3),
                 shader_blend(below_bytes, {0.7f, 0.3f, 0.5f, 1}, 0.6f, BlendMode::Normal), 1, "cut and fill");
}

TEST_F(LayerShaderVariantsTest, ShaderBlendedLayerKeepsWhatItLeavesUncovered) {
    auto target = compositor(8, 8);
    ASSERT_TRUE(target);
    // The first frame leaves green in both of the compositor's targets.
    const CompositorLayer green = solid_layer({0, 1, 0, 1});
    ASSERT_TRUE(target->composite(std::vector{green, solid_layer({1, 1, 1, 1}, 1.0f, BlendMode::Multiply)}, 0.0f));
    // A half-size multiply layer in the middle over blue.
    const Rgba blue{0, 0, 1, 1};
    CompositorLayer multiply = solid_layer({0.5f, 0.5f, 0.5f, 1}, 1.0f, BlendMode::Multiply);
    multiply.scale_x = multiply.scale_y = 0.5f;
    const std::vector<CompositorLayer> layers{solid_layer(blue), multiply};
    struct Case {
        const char* name;
        std::uint32_t x, y;
        std::array<int, 4> expected;
    };
    const Case cases[] = {
        {"outside the layer", 0, 0, {0, 0, 255, 255}},
        {"inside the layer", 4, 4, shader_blend({0, 0, 255, 255}, {0.5f, 0.5f, 0.5f, 1}, 1.0f, BlendMode::Multiply)},
    };
    for (const auto& c : cases) expect_pixel(composite_at(*target, layers, c.x, c.y), c.expected, 1, c.name);
}

TEST_F(LayerShaderVariantsTest, FlippedTexturesShowTheirTexelsExactly) {
    // One texel per pixel: 4x2 distinct colours on a 4x2 composition.
    constexpr std::uint32_t kW = 4;
    constexpr std::uint32_t kH = 2;
    auto texel = [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(40 * x + 10), static_cast<std::uint8_t>(100 * y + 20),
                                           static_cast<std::uint8_t>(200 - 30 * x - 50 * y), 255};
    };
    const auto picture = make_texture(kW, kH, texel);
    auto target = compositor(kW, kH);
    ASSERT_TRUE(target);
    struct Case {
        const char* name;
        FlipMode flip;
        bool flip_x, flip_y;
        BlendMode mode;
    };
    const Case cases[] = {
        {"plain", FlipMode::Off, false, false, BlendMode::Normal},
        {"horizontal", FlipMode::Horizontal, true, false, BlendMode::Normal},
        {"vertical", FlipMode::Vertical, false, true, BlendMode::Normal},
        {"both", FlipMode::Both, true, true, BlendMode::Normal},
        {"both, blended in the shader", FlipMode::Both, true, true, BlendMode::Lighten},
    };
    for (const auto& c : cases) {
        CompositorLayer layer;
        layer.content = content::Texture{picture};
        layer.content_width = kW;
        layer.content_height = kH;
        layer.flip = c.flip;
        layer.blend_mode = c.mode;
        auto drawn = target->composite(std::vector{layer}, 0.0f);
        ASSERT_TRUE(drawn) << c.name;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const auto t = texel(c.flip_x ? kW - 1 - x : x, c.flip_y ? kH - 1 - y : y);
                expect_pixel(pixel(*drawn, x, y), {t[0], t[1], t[2], t[3]}, 0,
                             std::string(c.name) + " at " + std::to_string(x) + "," + std::to_string(y));
            }
        }
    }
}

}  // namespace
}  // namespace metal_engine::testing
