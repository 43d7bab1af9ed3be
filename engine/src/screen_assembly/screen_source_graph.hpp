#pragma once
// Which screens show which other screens' buses, at what size and by which
// kind of reader, which screens and buses enabled outputs show, and the order
// in which screens must be rendered so that a screen is drawn after the
// screens it shows. Rebuilt every tick from the switcher and the settings.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace engine {
struct EngineState;
}
namespace settings {
struct AppSettings;
}
namespace switcher {
struct Switcher;
}

namespace screen_assembly {

using ScreenIdSet = std::unordered_set<std::string>;
// Consumer screen id → the screen ids its layers read (only non-empty sets).
using ScreenSourceGraph = std::unordered_map<std::string, ScreenIdSet>;
// Read screen id → the bus names some layer reads ("pgm", "pvw", "mix").
using ScreenBusDemand = std::unordered_map<std::string, std::unordered_set<std::string>>;
// Screen-source key → the largest (width, height) any reader draws it at.
using ScreenSourceSizeDemand = std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>>;

struct ScreenSourceKeysByConsumerKind {
    ScreenIdSet multiviewer;  // keys read by layers of multiviewer screens
    ScreenIdSet other;        // keys read by layers of any other screen
};

ScreenSourceGraph collect_switcher_screen_source_graph(const switcher::Switcher& switcher);
ScreenBusDemand collect_switcher_screen_source_bus_demand(const switcher::Switcher& switcher);
// Reads each consumer's composition profile from the state.
ScreenSourceSizeDemand collect_switcher_screen_source_size_demand(const engine::EngineState& state,
                                                                  const switcher::Switcher& switcher);
// Each side independently keeps the larger of the stored and the new size.
void record_screen_source_target_size(ScreenSourceSizeDemand& demand, std::string_view screen_id,
                                      std::string_view bus, std::uint32_t width, std::uint32_t height);
ScreenSourceKeysByConsumerKind collect_screen_source_bus_keys_by_consumer_kind(const switcher::Switcher& switcher);

ScreenIdSet collect_enabled_output_source_screens(const settings::AppSettings& settings);
ScreenIdSet collect_enabled_output_region_screen_source_keys(const settings::AppSettings& settings);

// Adds every screen reachable from the set through the graph.
void expand_screen_source_dependencies(const ScreenSourceGraph& graph, ScreenIdSet& screens);
// Wanted candidates other than "main", each after the wanted candidates it
// reads; in a cycle the edge that closes it is ignored.
std::vector<std::string> order_screens_for_dependency_render(const std::vector<std::string>& candidates,
                                                             const ScreenIdSet& wanted,
                                                             const ScreenSourceGraph& graph);

}  // namespace screen_assembly
