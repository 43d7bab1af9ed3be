// Which screens read which, at what size, by which kind of reader, what the
// outputs show, and the order in which screens render.
#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "screen_assembly/screen_source_graph.hpp"
#include "settings/app_settings.hpp"
#include "switcher/switcher.hpp"

namespace screen_assembly {
namespace {

namespace src = compositor::source_kinds;

switcher::Layer layer_showing(compositor::LayerSource source, float scale_x = 1.0f, float scale_y = 1.0f) {
    switcher::Layer layer = switcher::Layer::create("L", 0, std::move(source));
    layer.transform.scale = {scale_x, scale_y};
    return layer;
}

src::Screen screen_source(std::string id, std::string bus) {
    src::Screen source;
    source.source_screen_id = std::move(id);
    source.source_bus = std::move(bus);
    return source;
}

// A switcher with the given screens, each with program layers.
switcher::Switcher make_switcher(const std::vector<std::pair<std::string, std::vector<switcher::Layer>>>& screens) {
    switcher::Switcher sw;
    for (const auto& [id, layers] : screens) {
        if (sw.get_screen(id) == nullptr) sw.screens.emplace(id, switcher::Screen::create(id));
        sw.get_screen(id)->pgm.layers = layers;
    }
    return sw;
}

settings::OutputRegion region(std::optional<std::string> screen, std::optional<std::string> bus) {
    settings::OutputRegion r;
    r.source_screen = std::move(screen);
    r.source_bus = std::move(bus);
    return r;
}

TEST(ScreenSourceGraph, ScreenAndTimelineSourcesAreReads) {
    const auto sw = make_switcher({
        {"A", {layer_showing(screen_source(" main ", "PVW")), layer_showing(src::Timeline{"Show.ovtl"})}},
        {"B", {layer_showing(src::Timeline{"grid:G1.grid"}), layer_showing(src::Solid{})}},
    });
    const ScreenSourceGraph graph = collect_switcher_screen_source_graph(sw);
    EXPECT_EQ(graph.at("A"), (ScreenIdSet{"main", "__timeline_program_show"}));
    EXPECT_EQ(graph.at("B"), (ScreenIdSet{"__grid_program_g1"}));
    EXPECT_FALSE(graph.contains("main"));

    const ScreenBusDemand demand = collect_switcher_screen_source_bus_demand(sw);
    EXPECT_EQ(demand.at("main"), (std::unordered_set<std::string>{"pvw"}));
    EXPECT_EQ(demand.at("__grid_program_g1"), (std::unordered_set<std::string>{"pgm"}));
}

TEST(ScreenSourceGraph, SelfAndBlankReferencesAddNothing) {
    const auto sw = make_switcher({
        {"screen2", {layer_showing(screen_source(" SCREEN2 ", "pgm")), layer_showing(screen_source("  ", "pgm"))}},
    });
    EXPECT_TRUE(collect_switcher_screen_source_graph(sw).empty());
    EXPECT_TRUE(collect_switcher_screen_source_bus_demand(sw).empty());
    const auto state = testing::make_engine_state();
    EXPECT_TRUE(collect_switcher_screen_source_size_demand(*state, sw).empty());
    const auto keys = collect_screen_source_bus_keys_by_consumer_kind(sw);
    EXPECT_TRUE(keys.multiviewer.empty() && keys.other.empty());
}

TEST(ScreenSourceGraph, SizeDemandKeepsTheLargestSidesAndClampsToTheConsumer) {
    const auto state = testing::make_engine_state();  // every screen 1920x1080
    const auto sw = make_switcher({
        {"A", {layer_showing(screen_source("main", "pgm"), 640.0f / 1920, 360.0f / 1080)}},
        {"B", {layer_showing(screen_source("main", "pgm"), 1280.0f / 1920, 200.0f / 1080),
               layer_showing(screen_source("main", "pvw"), 2.0f, 2.0f),
               layer_showing(screen_source("C", "mix"), 0.0f, 0.0f)}},
    });
    const auto demand = collect_switcher_screen_source_size_demand(*state, sw);
    EXPECT_EQ(demand.at("main:pgm"), (std::pair<std::uint32_t, std::uint32_t>{1280, 360}));
    EXPECT_EQ(demand.at("main:pvw"), (std::pair<std::uint32_t, std::uint32_t>{1920, 1080}));
    EXPECT_EQ(demand.at("C:mix"), (std::pair<std::uint32_t, std::uint32_t>{2, 1}));
}

TEST(ScreenSourceGraph, KeysByConsumerKindIgnoreTimelines) {
    const auto sw = make_switcher({
        {"multiviewer", {layer_showing(screen_source("main", "pgm")), layer_showing(src::Timeline{"Show"})}},
        {"B", {layer_showing(screen_source("main", "pgm")), layer_showing(screen_source("main", "pvw"))}},
    });
    const auto keys = collect_screen_source_bus_keys_by_consumer_kind(sw);
    EXPECT_EQ(keys.multiviewer, (ScreenIdSet{"main:pgm"}));
    EXPECT_EQ(keys.other, (ScreenIdSet{"main:pgm", "main:pvw"}));
}

TEST(ScreenSourceGraph, EnabledOutputsAndTheirRegions) {
    settings::AppSettings app;
    settings::OutputConfig whole_screen;
    whole_screen.mapping.regions.clear();
    settings::OutputConfig disabled;
    disabled.enabled = false;
    disabled.mapping.regions = {region("X", "pvw")};
    settings::OutputConfig regions;
    regions.mapping.regions = {region(std::nullopt, std::nullopt),
                               region(" screen3 ", " PVW ")};
    app.outputs = {settings::ScreenOutputSettings{" screen2 ", {whole_screen, disabled}},
                   settings::ScreenOutputSettings{"main", {regions}}};
    EXPECT_EQ(collect_enabled_output_source_screens(app), (ScreenIdSet{"screen2", "main", "screen3"}));
    EXPECT_EQ(collect_enabled_output_region_screen_source_keys(app), (ScreenIdSet{"main:pgm", "screen3:pvw"}));
}

TEST(ScreenSourceGraph, DependencyClosure) {
    const ScreenSourceGraph graph{{"main", {"A"}}, {"A", {"B"}}, {"B", {"A", "C"}}};
    ScreenIdSet screens{"main"};
    expand_screen_source_dependencies(graph, screens);
    EXPECT_EQ(screens, (ScreenIdSet{"main", "A", "B", "C"}));
}

TEST(ScreenSourceGraph, RenderOrderPutsReadScreensFirst) {
    struct Case {
        std::string name;
        std::vector<std::string> candidates;
        ScreenIdSet wanted;
        ScreenSourceGraph graph;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"chain", {"main", "A", "B", "C"}, {"main", "A", "B", "C"}, {{"A", {"B"}}, {"B", {"C"}}}, {"C", "B", "A"}},
        {"sorted reads", {"main", "A", "B", "C"}, {"A", "B", "C"}, {{"A", {"C", "B"}}}, {"B", "C", "A"}},
        {"cycle", {"A", "B"}, {"A", "B"}, {{"A", {"B"}}, {"B", {"A"}}}, {"B", "A"}},
        {"unwanted read", {"A", "B", "C"}, {"A", "C"}, {{"A", {"B"}}, {"B", {"C"}}}, {"A", "C"}},
        {"main never listed", {"main", "A"}, {"main", "A"}, {{"A", {"main"}}}, {"A"}},
        {"not a candidate", {"A"}, {"A", "X"}, {{"A", {"X"}}}, {"A"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(order_screens_for_dependency_render(c.candidates, c.wanted, c.graph), c.expected) << c.name;
    }
}

TEST(ScreenSourceGraph, LongCycleEndsAndListsEveryScreenOnce) {
    const auto name = [](int i) {
        std::string id = "s";
        id.append(std::to_string(i));
        return id;
    };
    std::vector<std::string> candidates;
    ScreenSourceGraph graph;
    for (int i = 0; i < 200; ++i) {
        candidates.push_back(name(i));
        graph[name(i)] = {name((i + 1) % 200)};
    }
    const ScreenIdSet wanted(candidates.begin(), candidates.end());
    const auto order = order_screens_for_dependency_render(candidates, wanted, graph);
    ASSERT_EQ(order.size(), 200u);
    EXPECT_EQ(order.front(), "s199");  // the edge s199 -> s0 closes the cycle and is ignored
    EXPECT_EQ(order.back(), "s0");
}

}  // namespace
}  // namespace screen_assembly
