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

void CompositorState::reset() {
    for (auto& layer : layers) layer = LayerConfig{};
}

}  // namespace compositor
