#include "switcher/switcher.hpp"

#include <algorithm>
#include <ostream>
#include <unordered_set>

#include "common/log_line_stream.hpp"
#include "common/text.hpp"
#include "switcher/unsigned_decimal.hpp"

namespace switcher {
namespace {

std::string screen_exists_text(std::string_view id) { return "Screen '" + std::string(id) + "' already exists"; }
std::string screen_missing_text(std::string_view id) { return "Screen '" + std::string(id) + "' not found"; }
constexpr const char* kEmptyIdText = "Screen ID cannot be empty";

// "L" and the smallest number from 1 up that no "L<n>" id on the bus uses.
std::string free_layer_id(const LayerStack& stack) {
    std::unordered_set<std::uint32_t> used;
    for (const Layer& layer : stack.layers) {
        std::string_view id = layer.id;
        if (!id.starts_with('L')) continue;
        if (auto number = detail::parse_unsigned_decimal(id.substr(1))) used.insert(*number);
    }
    // 64-bit so that a bus holding every 32-bit number still gets a name.
    std::uint64_t candidate = 1;
    while (candidate <= UINT32_MAX && used.contains(static_cast<std::uint32_t>(candidate))) ++candidate;
    return "L" + std::to_string(candidate);
}

template <class Visit>
void for_each_layer(std::unordered_map<std::string, Screen>& screens, Visit visit) {
    for (auto& [id, screen] : screens) {
        for (Layer& layer : screen.pgm.layers) visit(layer);
        for (Layer& layer : screen.pvw.layers) visit(layer);
    }
}

}  // namespace

std::vector<std::string> Switcher::list_screens() const {
    std::vector<std::string> ids;
    ids.reserve(screens.size());
    for (const auto& [id, screen] : screens) ids.push_back(id);
    std::ranges::sort(ids, [this](const std::string& a, const std::string& b) {
        const bool a_default = a == default_screen_id;
        const bool b_default = b == default_screen_id;
        if (a_default != b_default) return a_default;
        return a < b;  // char_traits<char> compares as unsigned bytes
    });
    return ids;
}

const Screen* Switcher::get_screen(std::string_view id) const {
    auto found = screens.find(std::string(id));
    return found == screens.end() ? nullptr : &found->second;
}

Screen* Switcher::get_screen(std::string_view id) {
    auto found = screens.find(std::string(id));
    return found == screens.end() ? nullptr : &found->second;
}

common::Result<std::string> Switcher::create_screen(std::optional<std::string_view> requested_id) {
    std::string id;
    if (requested_id) {
        id = common::trim_unicode_whitespace(*requested_id);
        if (id.empty()) return common::fail(kEmptyIdText);
        if (screens.contains(id)) return common::fail(screen_exists_text(id));
    } else {
        // Numbering starts at 2: the default screen counts as the first.
        for (std::uint64_t number = 2;; ++number) {
            id = "screen" + std::to_string(number);
            if (!screens.contains(id)) break;
        }
    }
    screens.emplace(id, Screen::create(id));
    return id;
}

common::Result<std::string> Switcher::delete_screen(std::string_view requested_id) {
    std::string id(common::trim_unicode_whitespace(requested_id));
    if (id.empty()) return common::fail(kEmptyIdText);
    if (id == default_screen_id) return common::fail("Default screen cannot be deleted");
    // Layers elsewhere that show this screen keep their reference: the id may come back.
    if (screens.erase(id) == 0) return common::fail(screen_missing_text(id));
    return id;
}

common::Result<std::string> Switcher::rename_screen(std::string_view requested_old_id,
                                                    std::string_view requested_new_id) {
    std::string old_id(common::trim_unicode_whitespace(requested_old_id));
    std::string new_id(common::trim_unicode_whitespace(requested_new_id));
    if (old_id.empty() || new_id.empty()) return common::fail(kEmptyIdText);
    if (old_id == default_screen_id) return common::fail("Default screen cannot be renamed");
    // Nothing to move, whether or not a screen has the id: the caller (the
    // rename command) finds out on its own lookup that none does.
    if (old_id == new_id) return new_id;
    // Checked before the old id, so a missing screen renamed onto a taken id reports the taken id.
    if (screens.contains(new_id)) return common::fail(screen_exists_text(new_id));
    auto node = screens.extract(old_id);
    if (node.empty()) return common::fail(screen_missing_text(old_id));
    node.key() = new_id;
    node.mapped().id = new_id;
    screens.insert(std::move(node));
    rewrite_screen_source_references(old_id, new_id);
    return new_id;
}

std::size_t Switcher::rewrite_screen_source_references(std::string_view old_id, std::string_view new_id) {
    std::size_t changed = 0;
    for_each_layer(screens, [&](Layer& layer) {
        auto* screen_source = layer.source.get_if<compositor::LayerSource::Screen>();
        if (!screen_source || common::trim_unicode_whitespace(screen_source->source_screen_id) != old_id) return;
        screen_source->source_screen_id = new_id;
        ++changed;
    });
    return changed;
}

const Layer* Switcher::get_layer(std::string_view screen_id, BusType bus, std::string_view layer_id) const {
    const Screen* screen = get_screen(screen_id);
    return screen ? screen->get_bus(bus).get_layer(layer_id) : nullptr;
}

Layer* Switcher::get_layer(std::string_view screen_id, BusType bus, std::string_view layer_id) {
    Screen* screen = get_screen(screen_id);
    return screen ? screen->get_bus(bus).get_layer(layer_id) : nullptr;
}

bool Switcher::patch_layer(std::string_view screen_id, BusType bus, std::string_view layer_id,
                           const LayerPatch& patch) {
    Layer* layer = get_layer(screen_id, bus, layer_id);
    if (!layer) return false;
    patch.apply(*layer);
    return true;
}

std::optional<std::string> Switcher::add_layer(std::string_view screen_id, BusType bus,
                                               compositor::LayerSource source) {
    Screen* screen = get_screen(screen_id);
    if (!screen) return std::nullopt;
    LayerStack& stack = screen->get_bus(bus);
    if (stack.layers.size() >= kMaxLayersPerBus) return std::nullopt;
    return stack.add_layer_with_id(free_layer_id(stack), std::move(source));
}

std::optional<std::string> Switcher::layer_add_refusal(std::string_view screen_id, BusType bus) const {
    const Screen* screen = get_screen(screen_id);
    if (!screen) return screen_missing_text(screen_id);
    if (screen->get_bus(bus).layers.size() < kMaxLayersPerBus) return std::nullopt;
    std::string message = "Failed to add layer: bus '";
    message += bus == BusType::pvw ? "pvw" : "pgm";
    message += "' of screen '";
    message += screen_id;
    message += "' already holds ";
    message += std::to_string(kMaxLayersPerBus);
    message += " layers, the most one bus can hold";
    return message;
}

std::optional<compositor::LayerSource> Switcher::remove_layer(std::string_view screen_id, BusType bus,
                                                              std::string_view layer_id) {
    Screen* screen = get_screen(screen_id);
    if (!screen) return std::nullopt;
    return screen->get_bus(bus).remove_layer(layer_id);
}

float Switcher::get_transition_blend(std::string_view screen_id) const {
    const Screen* screen = get_screen(screen_id);
    return screen ? screen->get_blend_factor() : 0.0f;
}

void Switcher::update() { update(Clock::now()); }
void Switcher::update(Clock::time_point now) {
    common::LogLineStream diagnostics(common::LogLevel::info);
    update(now, diagnostics);
}

void Switcher::update(Clock::time_point now, std::ostream& diagnostics) {
    sync_global_timer_layers();
    for (auto& [id, screen] : screens) screen.update(now, diagnostics);
}

std::optional<compositor::LayerSource> Switcher::canonical_global_timer_source() const {
    for (const std::string& id : list_screens()) {
        const Screen& screen = screens.at(id);
        for (const LayerStack* stack : {&screen.pgm, &screen.pvw}) {
            for (const Layer& layer : stack->layers) {
                if (!layer.source.get_if<compositor::LayerSource::Timer>()) continue;
                compositor::LayerSource canonical = layer.source;
                canonical.get_if<compositor::LayerSource::Timer>()->instance_id = std::string(kGlobalTimerInstanceId);
                return canonical;
            }
        }
    }
    return std::nullopt;
}

void Switcher::sync_global_timer_layers() {
    auto canonical = canonical_global_timer_source();
    if (!canonical) return;
    for_each_layer(screens, [&](Layer& layer) {
        if (layer.source.get_if<compositor::LayerSource::Timer>()) layer.source = *canonical;
    });
}

}  // namespace switcher
