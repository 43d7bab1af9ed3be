// A screen's stacks become the renderer's lists: order, timeline and grid
// containers, the placeholder, and hidden videos made visible again.
#include "render_fixture.hpp"
#include "screen_assembly/screen_layers.hpp"
#include "switcher/switcher.hpp"

namespace screen_assembly {
namespace {

namespace src = compositor::source_kinds;
using testing::RenderTest;

class ScreenLayers : public RenderTest {
protected:
    static switcher::Layer layer(std::string id, std::int32_t z, compositor::LayerSource source) {
        return switcher::Layer::create(std::move(id), z, std::move(source));
    }
    ScreenLayerLists build(std::string_view screen_id, std::vector<switcher::Layer> pgm,
                           std::vector<switcher::Layer> pvw = {}) {
        switcher::Screen screen = switcher::Screen::create(std::string(screen_id));
        screen.pgm.layers = std::move(pgm);
        screen.pvw.layers = std::move(pvw);
        ScreenLayerInputs inputs;
        inputs.width = 1920;
        inputs.height = 1080;
        inputs.timelines = &timelines;
        inputs.grids = &grids;
        return build_metal_layers_for_screen(screen_id, screen, engine(), inputs);
    }
    static std::vector<std::string> ids(const std::vector<metal_engine::Layer>& layers) {
        std::vector<std::string> out;
        for (const auto& l : layers) out.push_back(l.id);
        return out;
    }
    static grid::GridResolvedLayer slot(std::string layer_id, std::string slot_id, std::int32_t z,
                                        compositor::LayerSource source) {
        grid::GridResolvedLayer resolved;
        resolved.layer_id = std::move(layer_id);
        resolved.slot_id = std::move(slot_id);
        resolved.z_order = z;
        resolved.source = std::move(source);
        return resolved;
    }

    timeline::TimelineRuntimeEntries timelines;
    grid::GridRuntimeEntries grids;
};

TEST_F(ScreenLayers, StableOrderByZ) {
    const auto lists = build("main", {layer("A", 5, src::Solid{}), layer("B", -1, src::Solid{}), layer("C", 5, src::Solid{})},
                             {layer("P2", 2, src::Solid{}), layer("P1", 1, src::Solid{})});
    EXPECT_EQ(ids(lists.pgm), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(ids(lists.pvw), (std::vector<std::string>{"P1", "P2"}));
}

TEST_F(ScreenLayers, HiddenVideosAreShownAgainExceptStoppedClearModeAndEngineManaged) {
    const auto loop = add_video("loop-clip", 0.0f, false);
    const auto visible = add_video("visible-clip", 1.0f, true);
    const auto managed = add_video("__tlm_v_1", 0.0f, true);
    build("main", {layer("A", 0, src::Video{"loop-clip"}), layer("B", 0, src::Video{"visible-clip"}),
                   layer("C", 0, src::Video{"__tlm_v_1"})});
    EXPECT_EQ(loop->visibility_calls, (std::vector<bool>{true}));
    EXPECT_TRUE(visible->visibility_calls.empty());
    EXPECT_TRUE(managed->visibility_calls.empty());
}

TEST_F(ScreenLayers, TimelineWithAProgramScreenShowsIt) {
    switcher::Layer container = layer("L1", 7, src::Timeline{"Show.ovtl"});
    container.opacity = 0.6f;
    const auto lists = build("main", {container});
    ASSERT_EQ(lists.pgm.size(), 1u);
    const auto& shown = lists.pgm[0];
    EXPECT_EQ(shown.id, "L1");
    EXPECT_EQ(shown.z_order, 7);
    EXPECT_FLOAT_EQ(shown.opacity, 0.6f);
    src::Screen program;
    program.source_screen_id = "__timeline_program_show";
    program.source_bus = "pgm";
    EXPECT_EQ(shown.source, metal_engine::LayerSourceType(program));
}

TEST_F(ScreenLayers, TimelineOnItsOwnProgramScreenExpandsItsClips) {
    timeline::TimelineRuntimeEntry entry;
    entry.runtime_key = "__timeline_program_show:pgm:L1:Show";
    for (std::size_t i = 0; i < 3; ++i) {
        timeline::TimelineResolvedSource clip;
        clip.track_index = i;
        clip.track_id = "t" + std::to_string(i);
        clip.clip_id = "c";
        clip.source = src::Solid{{1, 0, 0, 1}};
        entry.active_sources.push_back(clip);
    }
    timelines.emplace(entry.runtime_key, entry);
    const auto lists = build("__timeline_program_show", {layer("L1", 4, src::Timeline{"Show"})});
    EXPECT_EQ(ids(lists.pgm), (std::vector<std::string>{"L1", "L1::1:t1", "L1::2:t2"}));
    for (const auto& l : lists.pgm) EXPECT_EQ(l.z_order, 4);
}

TEST_F(ScreenLayers, GridWithoutEntriesLeavesAPlaceholder) {
    const auto lists = build("__grid_program_g1", {layer("L1", 3, src::Timeline{"grid:g1"})});
    ASSERT_EQ(lists.pgm.size(), 1u);
    EXPECT_EQ(lists.pgm[0].id, "L1");
    EXPECT_EQ(lists.pgm[0].opacity, 0.0f);
    EXPECT_EQ(lists.pgm[0].source, metal_engine::LayerSourceType(src::Solid{{0, 0, 0, 0}}));
}

TEST_F(ScreenLayers, GridSlotsExpandWithIdsZAndBlend) {
    src::Screen self;
    self.source_screen_id = "  __GRID_PROGRAM_G1 ";
    grid::GridRuntimeEntry entry;
    entry.runtime_key = "__grid_program_g1:pgm:L1:g1";
    entry.grid_id = "g1";
    entry.layers = {slot("layer-2", "s3", 3, src::Solid{{0, 1, 0, 1}}), slot("layer-4", "s1", 1, self),
                    slot("layer-5", "s2", std::numeric_limits<std::int32_t>::max(), src::Solid{})};
    entry.layers[0].blend_mode = switcher::BlendMode::multiply;
    grids.emplace(entry.runtime_key, entry);
    switcher::Layer container = layer("L1", 10, src::Timeline{"grid:g1"});
    container.blend_mode = switcher::BlendMode::screen;
    const auto lists = build("__grid_program_g1", {container});
    ASSERT_EQ(ids(lists.pgm), (std::vector<std::string>{"L1::g1::layer-2::s3", "L1::g1::layer-5::s2"}));
    EXPECT_EQ(lists.pgm[0].z_order, 13);
    EXPECT_EQ(lists.pgm[1].z_order, std::numeric_limits<std::int32_t>::max());
    // A container with its own blend keeps it on the slots it expands to.
    EXPECT_EQ(lists.pgm[0].blend_mode, metal_engine::BlendMode::Screen);
}

TEST_F(ScreenLayers, MultiviewerGetsItsOverlayOnTheProgramList) {
    switcher::Layer left = layer("L1", 0, src::Solid{});
    left.transform = {{-0.5f, 0.0f}, {0.5f, 0.5f}, 0.0f};
    switcher::Layer right = layer("L2", 1, src::Solid{});
    right.transform = {{0.5f, 0.0f}, {0.5f, 0.5f}, 0.0f};
    const auto lists = build("multiviewer", {left, right});
    ASSERT_EQ(lists.pgm.size(), 14u);
    EXPECT_EQ(lists.pgm[2].id, "__multiviewer_border_top:multiviewer:L1");
    for (std::size_t i = 2; i < lists.pgm.size(); ++i) EXPECT_EQ(lists.pgm[i].z_order, static_cast<int>(1001 + i - 2));
    EXPECT_TRUE(build("main", {left}).pgm.size() == 1u);
}

TEST_F(ScreenLayers, DirectVideoIdsOfEveryScreen) {
    switcher::Switcher sw;
    sw.get_screen("main")->pgm.layers = {layer("A", 0, src::Video{"a"}), layer("B", 0, src::Solid{})};
    sw.screens.emplace("s2", switcher::Screen::create("s2"));
    sw.get_screen("s2")->pvw.layers = {layer("C", 0, src::Video{"__grd_v_x"})};
    EXPECT_EQ(collect_direct_layer_video_ids(sw), (std::unordered_set<std::string>{"a", "__grd_v_x"}));
}

}  // namespace
}  // namespace screen_assembly
