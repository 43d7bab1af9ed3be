#include <algorithm>
#include <limits>

#include "switcher/screen.hpp"

namespace switcher {

void LayerStack::reset() {
    layers.clear();
    note.reset();
    next_z_order = 0;
}

std::string LayerStack::add_layer_with_id(std::string id, compositor::LayerSource source) {
    layers.push_back(Layer::create(std::move(id), next_z_order, std::move(source)));
    // Saturates rather than overflowing (undefined in C++): after 2^31 adds the
    // last layers share the top order instead of jumping below every other layer.
    if (next_z_order < std::numeric_limits<std::int32_t>::max()) ++next_z_order;
    return layers.back().id;
}

const Layer* LayerStack::get_layer(std::string_view id) const {
    auto found = std::ranges::find(layers, id, &Layer::id);
    return found == layers.end() ? nullptr : &*found;
}

Layer* LayerStack::get_layer(std::string_view id) {
    auto found = std::ranges::find(layers, id, &Layer::id);
    return found == layers.end() ? nullptr : &*found;
}

std::optional<compositor::LayerSource> LayerStack::remove_layer(std::string_view id) {
    auto found = std::ranges::find(layers, id, &Layer::id);
    if (found == layers.end()) return std::nullopt;
    compositor::LayerSource source = std::move(found->source);
    layers.erase(found);
    return source;
}

}  // namespace switcher
