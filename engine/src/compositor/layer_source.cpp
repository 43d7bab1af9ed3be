#include "compositor/layer_source.hpp"

#include "common/text.hpp"

namespace compositor {

namespace {
bool present_and_not_blank(const std::optional<std::string>& value) {
    return value && !common::trim_unicode_whitespace(*value).empty();
}
}  // namespace

bool LayerSource::Capture::is_desktop_capture() const {
    return desktop_capture.value_or(false) || present_and_not_blank(mode) || present_and_not_blank(target_id);
}

bool LayerSource::Pixelhue::can_apply_preset() const {
    return !common::trim_unicode_whitespace(host).empty() && !common::trim_unicode_whitespace(preset_guid).empty();
}

const LayerConfig* CompositorState::get_layer(std::size_t index) const {
    return index < kLayerCount ? &layers[index] : nullptr;
}

void CompositorState::set_layer(std::size_t index, LayerConfig config) {
    if (index < kLayerCount) layers[index] = std::move(config);
}

std::uint32_t shape_kind_code(std::string_view kind) {
    struct Name {
        std::string_view name;
        std::uint32_t code;
    };
    static constexpr Name kNames[] = {
        {"rect", 0},     {"rectangle", 0},   {"ellipse", 2},   {"circle", 2},          {"oval", 2},
        {"triangle", 3}, {"diamond", 4},     {"polygon", 5},   {"regular_polygon", 5}, {"capsule", 6},
        {"pill", 6},     {"ring", 7},        {"donut", 7},     {"donut_ring", 7},      {"star", 8},
        {"arrow", 9},    {"arrow_right", 9}, {"cross", 10},    {"plus", 10},           {"burst", 11},
        {"badge", 11},   {"sunburst", 11},
    };
    const std::string folded = common::ascii_lowercase(common::trim_unicode_whitespace(kind));
    for (const Name& entry : kNames)
        if (entry.name == folded) return entry.code;
    return 1;
}

void CompositorState::reset() {
    for (auto& layer : layers) layer = LayerConfig{};
}

}  // namespace compositor
