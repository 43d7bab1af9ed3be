#include "screen_assembly/screen_source_graph.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "common/text.hpp"
#include "engine_state/engine_state.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "settings/app_settings.hpp"
#include "switcher/switcher.hpp"
#include "timeline/runtime_ids.hpp"
#include "grid/runtime_ids.hpp"

namespace screen_assembly {

namespace {

namespace src = compositor::source_kinds;

std::string_view trim(std::string_view text) { return common::trim_unicode_whitespace(text); }

bool same_screen(std::string_view a, std::string_view b) {
    return common::ascii_equals_ignore_case(trim(a), trim(b));
}

struct ScreenRead {
    std::string screen;    // trimmed screen-source id, or a program screen id
    std::string_view bus;  // normalised
    bool from_screen_source = false;
};

// What one layer of `consumer` reads, if anything.
std::optional<ScreenRead> layer_screen_read(std::string_view consumer, const switcher::Layer& layer) {
    if (const auto* screen = layer.source.get_if<src::Screen>()) {
        const std::string_view id = trim(screen->source_screen_id);
        if (id.empty() || same_screen(id, consumer)) return std::nullopt;
        return ScreenRead{std::string(id), normalize_screen_source_bus(screen->source_bus), true};
    }
    if (const auto* timeline = layer.source.get_if<src::Timeline>()) {
        std::optional<std::string> program;
        if (auto grid_id = timeline::timeline_ref_grid_runtime_id(timeline->timeline_id)) {
            program = grid::grid_program_screen_id_for_grid(*grid_id);
        } else {
            program = timeline::timeline_program_screen_id_for_timeline(timeline->timeline_id);
        }
        if (!program || same_screen(*program, consumer)) return std::nullopt;
        return ScreenRead{std::move(*program), kBusPgm, false};
    }
    return std::nullopt;
}

// The layer walk shared by the collectors: screens in list order, program
// stack then preview stack.
void for_each_layer(const switcher::Switcher& switcher,
                    const std::function<void(const std::string&, const switcher::Layer&)>& visit) {
    for (const std::string& id : switcher.list_screens()) {
        const switcher::Screen* screen = switcher.get_screen(id);
        if (screen == nullptr) continue;
        for (const auto* stack : {&screen->pgm, &screen->pvw}) {
            for (const switcher::Layer& layer : stack->layers) visit(id, layer);
        }
    }
}

std::uint32_t drawn_extent(float scale, std::uint32_t canvas) {
    const float extent = std::round(std::max(std::fabs(scale), 0.001f) * static_cast<float>(canvas));
    const auto pixels = static_cast<std::uint32_t>(std::max(extent, 1.0f));
    return std::clamp<std::uint32_t>(pixels, 1, canvas);
}

template <class Fn>
void for_each_enabled_output(const settings::AppSettings& settings, Fn&& fn) {
    for (const auto& entry : settings.outputs) {
        for (const auto& output : entry.outputs) {
            if (output.enabled) fn(entry, output);
        }
    }
}

}  // namespace

ScreenSourceGraph collect_switcher_screen_source_graph(const switcher::Switcher& switcher) {
    ScreenSourceGraph graph;
    for_each_layer(switcher, [&](const std::string& consumer, const switcher::Layer& layer) {
        if (auto read = layer_screen_read(consumer, layer)) graph[consumer].insert(std::move(read->screen));
    });
    return graph;
}

ScreenBusDemand collect_switcher_screen_source_bus_demand(const switcher::Switcher& switcher) {
    ScreenBusDemand demand;
    for_each_layer(switcher, [&](const std::string& consumer, const switcher::Layer& layer) {
        if (auto read = layer_screen_read(consumer, layer)) demand[read->screen].emplace(read->bus);
    });
    return demand;
}

ScreenSourceSizeDemand collect_switcher_screen_source_size_demand(const engine::EngineState& state,
                                                                  const switcher::Switcher& switcher) {
    ScreenSourceSizeDemand demand;
    std::string profile_of;
    std::pair<std::uint32_t, std::uint32_t> canvas{1, 1};
    for_each_layer(switcher, [&](const std::string& consumer, const switcher::Layer& layer) {
        if (profile_of != consumer || profile_of.empty()) {
            const auto profile = state.compositions.get_screen_composition_profile(consumer);
            canvas = {std::max<std::uint32_t>(profile.width, 1), std::max<std::uint32_t>(profile.height, 1)};
            profile_of = consumer;
        }
        const std::uint32_t width = drawn_extent(layer.transform.scale[0], canvas.first);
        const std::uint32_t height = drawn_extent(layer.transform.scale[1], canvas.second);
        if (auto read = layer_screen_read(consumer, layer)) {
            record_screen_source_target_size(demand, read->screen, read->bus, width, height);
        }
    });
    return demand;
}

void record_screen_source_target_size(ScreenSourceSizeDemand& demand, std::string_view screen_id,
                                      std::string_view bus, std::uint32_t width, std::uint32_t height) {
    const std::string_view id = trim(screen_id);
    if (id.empty()) return;
    const std::pair size{std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1)};
    auto [entry, inserted] = demand.try_emplace(viewport_bus_key(id, normalize_screen_source_bus(bus)), size);
    if (!inserted) {
        entry->second.first = std::max(entry->second.first, size.first);
        entry->second.second = std::max(entry->second.second, size.second);
    }
}

ScreenSourceKeysByConsumerKind collect_screen_source_bus_keys_by_consumer_kind(const switcher::Switcher& switcher) {
    ScreenSourceKeysByConsumerKind keys;
    for_each_layer(switcher, [&](const std::string& consumer, const switcher::Layer& layer) {
        const auto read = layer_screen_read(consumer, layer);
        if (!read || !read->from_screen_source) return;
        auto& set = is_multiviewer_screen_id(consumer) ? keys.multiviewer : keys.other;
        set.insert(viewport_bus_key(read->screen, read->bus));
    });
    return keys;
}

ScreenIdSet collect_enabled_output_source_screens(const settings::AppSettings& settings) {
    ScreenIdSet screens;
    for_each_enabled_output(settings, [&](const auto& entry, const auto& output) {
        if (output.mapping.regions.empty()) {
            if (const auto id = trim(entry.screen_id); !id.empty()) screens.emplace(id);
            return;
        }
        for (const auto& region : output.mapping.regions) {
            // The id is a view: the string it looks into must outlive it.
            const std::string screen = region.source_screen.value_or(std::string(kMainScreenId));
            const std::string_view id = trim(screen);
            if (!id.empty()) screens.emplace(id);
        }
    });
    return screens;
}

ScreenIdSet collect_enabled_output_region_screen_source_keys(const settings::AppSettings& settings) {
    ScreenIdSet keys;
    for_each_enabled_output(settings, [&](const auto&, const auto& output) {
        for (const auto& region : output.mapping.regions) {
            const std::string screen = region.source_screen.value_or(std::string(kMainScreenId));
            const std::string_view id = trim(screen);
            if (id.empty()) continue;
            const std::string bus = region.source_bus.value_or(std::string(kBusPgm));
            keys.insert(viewport_bus_key(id, normalize_screen_source_bus(bus)));
        }
    });
    return keys;
}

void expand_screen_source_dependencies(const ScreenSourceGraph& graph, ScreenIdSet& screens) {
    std::vector<std::string> work(screens.begin(), screens.end());
    while (!work.empty()) {
        const std::string id = std::move(work.back());
        work.pop_back();
        const auto edges = graph.find(id);
        if (edges == graph.end()) continue;
        for (const std::string& next : edges->second) {
            if (screens.insert(next).second) work.push_back(next);
        }
    }
}

std::vector<std::string> order_screens_for_dependency_render(const std::vector<std::string>& candidates,
                                                             const ScreenIdSet& wanted,
                                                             const ScreenSourceGraph& graph) {
    const ScreenIdSet candidate_set(candidates.begin(), candidates.end());
    ScreenIdSet on_path;
    ScreenIdSet done;
    std::vector<std::string> order;
    // Depth is bounded by the number of candidates: a screen on the current
    // path is never entered again.
    std::function<void(const std::string&)> visit = [&](const std::string& id) {
        if (id == kMainScreenId || !candidate_set.contains(id) || !wanted.contains(id) || done.contains(id)) return;
        if (!on_path.insert(id).second) return;
        if (const auto edges = graph.find(id); edges != graph.end()) {
            std::vector<std::string> reads(edges->second.begin(), edges->second.end());
            std::ranges::sort(reads);
            for (const std::string& read : reads) visit(read);
        }
        on_path.erase(id);
        done.insert(id);
        order.push_back(id);
    };
    for (const std::string& candidate : candidates) visit(candidate);
    return order;
}

}  // namespace screen_assembly
