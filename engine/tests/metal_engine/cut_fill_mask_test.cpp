#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "metal_engine/cut_fill_masks.hpp"

namespace metal_engine::testing {
namespace {

constexpr Rgba kRed{1, 0, 0, 1};
constexpr Rgba kBlue{0, 0, 1, 1};
constexpr Rgba kWhite{1, 1, 1, 1};

TEST(CutFillMaskReferenceTest, FamilyReferencesAndExactIds) {
    struct Case {
        std::string layer_id;
        std::string reference;
        bool matches;
    };
    const std::vector<Case> cases{
        {"mask", "  mask  ", true},
        {"Mask", "mask", false},
        {"intro::1", "__grd_mask__:intro", true},
        {"intro::slot::2", "__grd_mask__: intro ", true},
        {"intro", "__grd_mask__:intro", false},
        {"introX::1", "__grd_mask__:intro", false},
        {"__grd_mask__:intro::1", "__grd_mask__:intro", false},
        {"__grd_mask__:", "__grd_mask__:", true},
        {"__grd_mask__:", " __grd_mask__:   ", true},
        {"", "", false},
        {"a", "   ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layer_matches_cut_fill_mask_ref(c.layer_id, c.reference), c.matches)
            << "'" << c.layer_id << "' against '" << c.reference << "'";
    }
    EXPECT_EQ(cut_fill_mask_family_from_ref(" __grd_mask__:  intro "), "intro");
    EXPECT_FALSE(cut_fill_mask_family_from_ref("__grd_mask__:   "));
    EXPECT_FALSE(cut_fill_mask_family_from_ref("__GRD_MASK__:intro"));
}

CutFillMaskEntry entry_at(float opacity, float x) {
    CutFillMaskEntry entry;
    entry.source = CutFillMaskSource{1.0f, kWhite, {}, 0.0f, 0.0f};
    entry.transform = {x, 0.0f, 1.0f, 1.0f, 0.0f};
    entry.effective_opacity = opacity;
    return entry;
}

// The resolved entry is told apart by the x of its transform.
TEST(CutFillMaskReferenceTest, ResolutionPicksTheExactIdOrTheMostOpaqueMember) {
    const CutFillMaskRegistry registry{{"m", entry_at(1.0f, 1.0f)},
                                       {"__grd_mask__:", entry_at(1.0f, 2.0f)},
                                       {"f::a", entry_at(0.2f, 3.0f)},
                                       {"f::b", entry_at(0.9f, 4.0f)},
                                       {"f::c", entry_at(0.5f, 5.0f)},
                                       {"z::a", entry_at(0.0f, 6.0f)},
                                       {"n::a", entry_at(NAN, 7.0f)},
                                       {"f", entry_at(1.0f, 8.0f)}};
    struct Case {
        std::string reference;
        std::optional<float> x;
    };
    const std::vector<Case> cases{
        {" m ", 1.0f},       {"M", std::nullopt},          {"__grd_mask__:", 2.0f}, {"__grd_mask__:  ", 2.0f},
        {"__grd_mask__:f", 4.0f}, {"__grd_mask__:z", 6.0f}, {"__grd_mask__:n", 7.0f}, {"__grd_mask__:none", std::nullopt},
        {"", std::nullopt},  {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = resolve_cut_fill_mask_entry(registry, c.reference);
        ASSERT_EQ(found.has_value(), c.x.has_value()) << "'" << c.reference << "'";
        if (found) {
            EXPECT_EQ(found->transform.x, *c.x) << "'" << c.reference << "'";
        }
    }
}

TEST(CutFillMaskReferenceTest, MaskDescriptionOfEachContentKind) {
    content::Shape shape;
    shape.kind = 4.0f;
    shape.params[0] = 0.7f;  // beyond what a shape layer draws: the mask keeps it as it is
    shape.params[3] = 0.5f;
    shape.fill = kWhite;
    shape.stroke = kRed;
    struct Case {
        std::string name;
        CompositorContent content;
        CutFillMaskSource expected;
    };
    const std::vector<Case> cases{
        {"solid", content::Solid{kRed}, {1.0f, kRed, {}, 0.0f, 0.0f}},
        {"checkerboard", content::Checkerboard{8.0f, kRed, kBlue}, {2.0f, kRed, kBlue, 8.0f, 0.0f}},
        {"gradient", content::Gradient{90.0f, kRed, kBlue}, {3.0f, kRed, kBlue, 90.0f, 0.0f}},
        {"noise", content::Noise{42.0f}, {4.0f, {}, {}, 42.0f, 0.0f}},
        {"test pattern", content::TestPattern{1.5f, 2.0f, 0.1f, 1}, {5.0f, {1.5f, 2.0f, 0.1f, 1.0f}, {}, 0.0f, 0.0f}},
        {"stroboscope", content::Stroboscope{1.5f, 3.0f, kRed, kBlue}, {6.0f, kRed, kBlue, 1.5f, 3.0f}},
        {"shape", shape, {9.0f, kWhite, kRed, 4.0f, 0.7f}},
    };
    for (const auto& c : cases) {
        const auto mask = cut_fill_mask_metadata_from_source(c.content);
        EXPECT_FALSE(mask.texture) << c.name;
        EXPECT_EQ(mask.source.kind, c.expected.kind) << c.name;
        EXPECT_EQ(mask.source.color_a, c.expected.color_a) << c.name;
        EXPECT_EQ(mask.source.color_b, c.expected.color_b) << c.name;
        EXPECT_EQ(mask.source.param1, c.expected.param1) << c.name;
        EXPECT_EQ(mask.source.param2, c.expected.param2) << c.name;
    }
}

class CutFillMaskPixelsTest : public EngineTest {};

Layer cut_by(Layer layer, std::string reference) {
    layer.blend_mode = BlendMode::CutFill;
    layer.cut_fill_mask_layer_id = std::move(reference);
    return layer;
}

Layer shape_layer(std::string id, std::string kind) {
    Layer layer;
    layer.id = std::move(id);
    sources::Shape shape;
    shape.shape = std::move(kind);
    shape.fill_color = kWhite;
    shape.stroke_color = kWhite;
    shape.stroke_width = 0.0f;
    layer.source = shape;
    return layer;
}

// Red cut by a mask over blue, read at the centre and at a point of the
// mask's rectangle (three quarters of the way to its lower right corner).
TEST_F(CutFillMaskPixelsTest, TheMaskLayersPictureDecidesWhereTheFillShows) {
    struct Case {
        std::string name;
        std::vector<Layer> layers;
        std::array<int, 4> centre;
        std::array<int, 4> corner;
    };
    const std::array<int, 4> red{255, 0, 0, 255};
    const std::array<int, 4> blue{0, 0, 255, 255};
    Layer faint_white = solid("m", kWhite);
    faint_white.opacity = 0.3f;
    const std::vector<Case> cases{
        // The diamond leaves the rectangle's corners out; a rectangle would not.
        {"a diamond mask keeps its own outline", {solid("b", kBlue), shape_layer("m", "diamond"), cut_by(solid("r", kRed), "m")}, red, blue},
        {"a rectangle mask fills its corners", {solid("b", kBlue), shape_layer("m", "rect"), cut_by(solid("r", kRed), "m")}, red, red},
        {"a faint mask layer cuts as an opaque one", {solid("b", kBlue), faint_white, cut_by(solid("r", kRed), "m")}, red, red},
    };
    for (const auto& c : cases) {
        engine().set_layers_dual(c.layers, {});
        ASSERT_TRUE(render_at(0.0)) << c.name;
        const auto out = engine().get_composite_texture();
        expect_pixel(pixel(out, kWidth / 2, kHeight / 2), c.centre, 2, c.name + ", centre");
        expect_pixel(pixel(out, kWidth * 7 / 8, kHeight * 7 / 8), c.corner, 2, c.name + ", corner");
    }
}

// A mask description placed nowhere (the zero transform) covers nothing.
TEST_F(CutFillMaskPixelsTest, AMaskWithoutPlacementCutsTheLayerAway) {
    CompositorLayer base;
    base.content = content::Solid{kBlue};
    CompositorLayer fill;
    fill.content = content::Solid{kRed};
    fill.blend_mode = BlendMode::CutFill;
    fill.mask_source = CutFillMaskSource{1.0f, kWhite, {}, 0.0f, 0.0f};
    fill.mask_transform = CutFillMaskTransform{};
    const std::vector<CompositorLayer> entries{base, fill};
    auto out = state().pgm_compositor->composite(entries, 0.0f);
    ASSERT_TRUE(out) << out.error();
    expect_pixel(pixel(*out, kWidth / 2, kHeight / 2), {0, 0, 255, 255}, 1, "zero-size mask");
}

}  // namespace
}  // namespace metal_engine::testing
