#include "engine_fixture.hpp"

namespace metal_engine::testing {
namespace {

constexpr Rgba kRed{1, 0, 0, 1};
constexpr Rgba kBlue{0, 0, 1, 1};

void expect_near(std::array<int, 4> actual, std::array<int, 4> expected, int tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " channel " << i;
    }
}

class RenderPassTest : public EngineTest {};

TEST_F(RenderPassTest, BlendZeroShowsProgrammeAndBlendOneShowsPreview) {
    engine().set_layers_dual({solid("a", kRed)}, {solid("b", kBlue)});
    for (const auto& [blend, expected] : {std::pair{0.0f, std::array<int, 4>{255, 0, 0, 255}},
                                          std::pair{1.0f, std::array<int, 4>{0, 0, 255, 255}}}) {
        engine().set_transition_blend(blend);
        ASSERT_TRUE(render_at(0.0));
        expect_near(pixel(engine().get_composite_texture(), 10, 10), expected, 0, "blend " + std::to_string(blend));
    }
}

TEST_F(RenderPassTest, CrossfadeAtHalfDrawsBothBusesAtHalfOpacity) {
    engine().set_layers_dual({solid("a", kRed)}, {solid("b", kBlue)});
    engine().set_bus_transition_style(BusTransitionStyle::Crossfade);
    engine().set_transition_blend(0.5f);
    ASSERT_TRUE(render_at(0.0));
    EXPECT_TRUE(engine().transition_mix_active());
    // Colours are straight, not premultiplied: red at 0.5 over the cleared mix
    // gives (0.5, 0, 0) at alpha 0.5, then blue at 0.5 gives (0.25, 0, 0.5) at 0.75.
    expect_near(pixel(engine().get_composite_texture(), 5, 5), {64, 0, 128, 191}, 1, "crossfade");
}

TEST_F(RenderPassTest, BlueUnderRedAtHalfOpacityMixesEvenly) {
    Layer red = solid("red", kRed);
    red.opacity = 0.5f;
    engine().set_layers_dual({solid("blue", kBlue), red}, {});
    ASSERT_TRUE(render_at(0.0));
    expect_near(pixel(engine().get_composite_texture(), 32, 18), {128, 0, 128, 255}, 1, "half red over blue");
}

TEST_F(RenderPassTest, FailingLayersAreSkippedAndTheFrameCompletes) {
    Layer missing_image = image("img", "not-loaded");
    Layer shader;
    shader.id = "isf";
    shader.source = sources::Shader{"absent", std::nullopt, {}};
    Layer video;
    video.id = "vid";
    video.source = sources::Video{"no-decoder"};
    engine().set_layers_dual({solid("base", kBlue), missing_image, shader, video}, {});
    ASSERT_TRUE(render_at(0.0));
    expect_near(pixel(engine().get_composite_texture(), 1, 1), {0, 0, 255, 255}, 0, "base only");
}

TEST_F(RenderPassTest, EmptyScopeRendersAsMain) {
    engine().set_render_scope("");
    EXPECT_EQ(engine().scope(), "main");
}

// Each row: the programme list, a pixel and the colour expected there.
struct PixelCase {
    std::string name;
    std::vector<Layer> layers;
    std::uint32_t x;
    std::uint32_t y;
    std::array<int, 4> expected;
    int tolerance = 2;
};

class LayerPixelsTest : public EngineTest {};

TEST_F(LayerPixelsTest, ChosenPixelsOfTransformsBlendsCropFlipAndMasks) {
    // Left half red, right half green; top row of the right half white.
    engine().insert_image("halves", make_texture(8, 4, [](std::uint32_t x, std::uint32_t y) {
                              if (x < 4) return std::array<std::uint8_t, 4>{255, 0, 0, 255};
                              if (y == 0) return std::array<std::uint8_t, 4>{255, 255, 255, 255};
                              return std::array<std::uint8_t, 4>{0, 255, 0, 255};
                          }));
    engine().insert_image("white", make_texture(2, 2, [](auto, auto) { return std::array<std::uint8_t, 4>{255, 255, 255, 255}; }));
    engine().insert_image("black", make_texture(2, 2, [](auto, auto) { return std::array<std::uint8_t, 4>{0, 0, 0, 255}; }));

    auto with = [](Layer layer, auto change) {
        change(layer);
        return layer;
    };
    const Rgba grey{0.5f, 0.5f, 0.5f, 1.0f};
    const Rgba white{1, 1, 1, 1};
    const Rgba black{0, 0, 0, 1};
    std::vector<PixelCase> cases{
        {"opacity", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.opacity = 0.25f; })}, 32, 18, {64, 0, 191, 255}},
        {"add", {solid("g", grey), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::Add; })}, 32, 18, {255, 128, 128, 255}},
        {"screen", {solid("g", grey), with(solid("x", grey), [](Layer& l) { l.blend_mode = BlendMode::Screen; })}, 32, 18, {191, 191, 191, 255}},
        {"multiply", {solid("g", grey), with(solid("x", grey), [](Layer& l) { l.blend_mode = BlendMode::Multiply; })}, 32, 18, {64, 64, 64, 255}},
        {"overlay dark", {solid("g", Rgba{0.25f, 0.25f, 0.25f, 1}), with(solid("x", grey), [](Layer& l) { l.blend_mode = BlendMode::Overlay; })}, 32, 18, {64, 64, 64, 255}},
        {"lighten", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::Lighten; })}, 32, 18, {255, 0, 255, 255}},
        {"darken", {solid("w", white), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::Darken; })}, 32, 18, {255, 0, 0, 255}},
        {"difference", {solid("w", white), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::Difference; })}, 32, 18, {0, 255, 255, 255}},
        {"scale half leaves the corner", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.scale_x = l.scale_y = 0.5f; })}, 2, 2, {0, 0, 255, 255}},
        {"scale half covers the centre", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.scale_x = l.scale_y = 0.5f; })}, 32, 18, {255, 0, 0, 255}},
        {"position y moves down", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.scale_x = l.scale_y = 0.5f; l.y = 0.5f; })}, 32, 30, {255, 0, 0, 255}},
        {"position y leaves the top", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.scale_x = l.scale_y = 0.5f; l.y = 0.5f; })}, 32, 10, {0, 0, 255, 255}},
        {"position x moves right", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.scale_x = l.scale_y = 0.25f; l.x = 0.5f; })}, 48, 18, {255, 0, 0, 255}},
        // A 32x8 pixel bar turned a quarter becomes 8x32 pixels, not stretched.
        {"rotation turns the bar upright", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.scale_x = 0.5f; l.scale_y = 4.0f / 18.0f; l.rotation = 1.5707963f; })}, 32, 4, {255, 0, 0, 255}},
        {"rotation clears the old ends", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.scale_x = 0.5f; l.scale_y = 4.0f / 18.0f; l.rotation = 1.5707963f; })}, 44, 18, {0, 0, 255, 255}},
        {"image left half", {image("i", "halves")}, 8, 30, {255, 0, 0, 255}},
        {"image top row", {image("i", "halves")}, 60, 1, {255, 255, 255, 255}},
        {"flip horizontal", {with(image("i", "halves"), [](Layer& l) { l.flip = FlipMode::Horizontal; })}, 8, 30, {0, 255, 0, 255}},
        {"flip vertical", {with(image("i", "halves"), [](Layer& l) { l.flip = FlipMode::Vertical; })}, 60, 34, {255, 255, 255, 255}},
        {"crop keeps the right half", {with(image("i", "halves"), [](Layer& l) { l.crop.left = 4; })}, 20, 30, {0, 255, 0, 255}},
        {"fit mode draws the source unchanged", {with(image("i", "halves"), [](Layer& l) { l.fit_mode = FitMode::Fill; l.aspect_ratio = 2.0f; })}, 8, 30, {255, 0, 0, 255}},
        {"mask layer alone is not drawn", {solid("b", kBlue), with(solid("m", white), [](Layer& l) { (void)l; }), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::CutFill; l.cut_fill_mask_layer_id = "m"; })}, 32, 18, {255, 0, 0, 255}},
        {"black mask cuts the layer away", {solid("b", kBlue), solid("m", black), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::CutFill; l.cut_fill_mask_layer_id = "m"; })}, 32, 18, {0, 0, 255, 255}},
        {"mask above is found afterwards", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::CutFill; l.cut_fill_mask_layer_id = " m "; }), with(image("m", "black"), [](Layer&) {})}, 32, 18, {0, 0, 255, 255}},
        {"outside the mask rectangle keeps the background", {solid("b", kBlue), with(image("m", "white"), [](Layer& l) { l.scale_x = l.scale_y = 0.5f; }), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::CutFill; l.cut_fill_mask_layer_id = "m"; })}, 2, 2, {0, 0, 255, 255}},
        {"inside the white mask draws the layer", {solid("b", kBlue), with(image("m", "white"), [](Layer& l) { l.scale_x = l.scale_y = 0.5f; }), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::CutFill; l.cut_fill_mask_layer_id = "m"; })}, 32, 18, {255, 0, 0, 255}},
        // Family members are drawn themselves (only exact ids are mask-only);
        // the black one wins, so red is cut and white then black show.
        {"family mask picks the most opaque member", {solid("b", kBlue), with(solid("intro::a", white), [](Layer& l) { l.opacity = 0.3f; }), with(solid("intro::b", black), [](Layer& l) { l.opacity = 0.8f; }), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::CutFill; l.cut_fill_mask_layer_id = "__grd_mask__:intro"; })}, 32, 18, {15, 15, 51, 255}},
        {"blank mask reference leaves the layer unmasked", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.blend_mode = BlendMode::CutFill; l.cut_fill_mask_layer_id = "   "; })}, 32, 18, {255, 0, 0, 255}},
        {"hidden layer draws nothing", {solid("b", kBlue), with(solid("r", kRed), [](Layer& l) { l.visible = false; })}, 32, 18, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        engine().set_layers_dual(c.layers, {});
        ASSERT_TRUE(render_at(0.0)) << c.name;
        expect_near(pixel(engine().get_composite_texture(), c.x, c.y), c.expected, c.tolerance, c.name);
    }
}

TEST_F(LayerPixelsTest, MakeLayerReplacesOnlyTransformOpacityBlurAndCrop) {
    CompositorLayer base;
    base.content = content::CopiedTexture{make_texture(1, 1, [](auto, auto) { return std::array<std::uint8_t, 4>{1, 2, 3, 4}; })};
    base.hsb.enabled = true;
    base.transfer = TransferCode::Pq;
    const auto made = render_frame_inner::make_layer(base, true, LayerCrop{1, 2, 3, 4}, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, -1.0f, 7.0f);
    ASSERT_TRUE(std::holds_alternative<content::Texture>(made.content));
    EXPECT_EQ(std::get<content::Texture>(made.content).texture, std::get<content::CopiedTexture>(base.content).texture);
    EXPECT_EQ(made.opacity, 0.0f);
    EXPECT_TRUE(made.blur_on);
    EXPECT_EQ(made.blur_amount, 7.0f);
    EXPECT_EQ(made.crop, (LayerCrop{1, 2, 3, 4}));
    EXPECT_TRUE(made.hsb.enabled);
    EXPECT_EQ(made.transfer, TransferCode::Pq);
}

}  // namespace
}  // namespace metal_engine::testing
