#include "engine_fixture.hpp"
#include "metal_engine/render_steps.hpp"

namespace metal_engine::testing {
namespace {

constexpr Rgba kRed{1, 0, 0, 1};
constexpr Rgba kBlue{0, 0, 1, 1};

CompositorLayer entry_at(float x) {
    CompositorLayer entry;
    entry.x = x;
    entry.content_width = 100;
    entry.content_height = 50;
    return entry;
}

BusEntries bus(std::vector<std::pair<std::string, float>> items) {
    BusEntries result;
    for (auto& [name, x] : items) {
        result.entries.push_back(entry_at(x));
        result.names.push_back(name);
    }
    return result;
}

// At blend 0.5 with default per-layer timings the entry progress is smooth(0.5) = 0.5.
TEST(PerLayerMixTest, LayerMoveCarriesBothRecordsHalfWayAndNewLayersFollowAbove) {
    const auto pgm = bus({{"L1", 0.0f}});
    const auto pvw = bus({{"L1", 1.0f}, {"L2", -0.5f}});
    const auto mixed = per_layer_mix_entries(pgm, pvw, {}, {}, 0.5f, 0.0f, BusTransitionStyle::LayerMove);
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_FLOAT_EQ(mixed[0].x, 0.5f);  // outgoing L1
    EXPECT_FLOAT_EQ(mixed[1].x, 0.5f);  // incoming L1, directly above it
    EXPECT_FLOAT_EQ(mixed[2].x, -0.5f);  // L2 fades in at its own place
    EXPECT_FLOAT_EQ(mixed[2].opacity, 1.0f);  // max(p, incoming fade alpha smooth(1))
}

TEST(PerLayerMixTest, BaseNamePartnerFallsBackToTheLastOfTheOtherBus) {
    const auto pgm = bus({{"grid::a", 0.0f}, {"grid::b", 0.2f}});
    const auto pvw = bus({{"grid::c", 1.0f}});
    const auto mixed = per_layer_mix_entries(pgm, pvw, {}, {}, 0.5f, 0.0f, BusTransitionStyle::LayerMove);
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_FLOAT_EQ(mixed[0].x, 0.5f);
    EXPECT_FLOAT_EQ(mixed[1].x, 0.6f);
}

TEST(PerLayerMixTest, CropMovesAsAFractionOfEachContentSize) {
    auto pgm = bus({{"L", 0.0f}});
    auto pvw = bus({{"L", 0.0f}});
    pgm.entries[0].crop.top = 10;  // a fifth of 50 rows
    pvw.entries[0].content_width = 200;
    pvw.entries[0].crop.left = 100;  // half of 200 columns
    const auto mixed = per_layer_mix_entries(pgm, pvw, {}, {}, 0.5f, 0.0f, BusTransitionStyle::LayerMove);
    ASSERT_EQ(mixed.size(), 2u);
    // Half way: left 0.25 and top 0.1 of each record's own content size.
    EXPECT_EQ(mixed[0].crop, (LayerCrop{5, 0, 25, 0}));
    EXPECT_EQ(mixed[1].crop, (LayerCrop{5, 0, 50, 0}));
}

TEST(PerLayerMixTest, OverrideBlurKeepsALargerOwnBlurAndTimingsShapeProgress) {
    auto pgm = bus({{"L", 0.0f}});
    pgm.entries[0].blur_on = true;
    pgm.entries[0].blur_amount = 20.0f;
    Layer layer;
    layer.id = "L";
    layer.timeline_transition_override = BusTransitionStyle::Blur;
    auto mixed = per_layer_mix_entries(pgm, {}, {layer}, {}, 0.5f, 0.0f, BusTransitionStyle::Fade);
    EXPECT_FLOAT_EQ(mixed[0].blur_amount, 20.0f);  // transition blur 12 < 20

    // Timings (0.5, 1, 0, 0, 0) over 2 s at t = 0.5: r = 1 s, progress smooth(0.5) = 0.5.
    Layer timed;
    timed.id = "L";
    timed.transition_pre_delay = 0.5f;
    timed.transition_fade_in = 1.0f;
    timed.timeline_transition_override = BusTransitionStyle::Crossfade;
    mixed = per_layer_mix_entries({}, bus({{"L", 0.0f}}), {}, {timed}, 0.5f, 2.0f, BusTransitionStyle::Fade);
    EXPECT_FLOAT_EQ(mixed[0].opacity, 0.5f);
}

class TransitionMixTest : public EngineTest {};

TEST_F(TransitionMixTest, LayerMoveDrawsTheLayerBetweenItsTwoPlaces) {
    auto left = solid("L1", kRed);
    left.scale_x = left.scale_y = 0.25f;
    left.x = -0.5f;
    auto right = left;
    right.x = 0.5f;
    engine().set_layers_dual({solid("bg", kBlue), left}, {solid("bg", kBlue), right});
    engine().set_bus_transition_style(BusTransitionStyle::LayerMove);
    engine().set_transition_blend(0.5f);
    ASSERT_TRUE(render_at(0.0));
    const auto output = engine().get_composite_texture();
    expect_pixel(pixel(output, 32, 18), {255, 0, 0, 255}, 2, "centre, half way");
    expect_pixel(pixel(output, 16, 18), {0, 0, 255, 255}, 2, "old place is empty");
}

}  // namespace
}  // namespace metal_engine::testing
