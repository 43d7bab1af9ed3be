#include "frame_loop/layer_media_sync.hpp"

#include <cmath>

#include "engine_state/engine_state.hpp"
#include "metal_engine/metal_engine.hpp"
#include "switcher/switcher.hpp"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;
using Source = compositor::LayerSource;

constexpr auto kAspectSyncPeriod = std::chrono::milliseconds(300);
// Ratios closer than this are the same shape; rounding of odd sizes and
// scaled live frames stays inside it.
constexpr float kRatioTolerance = 0.01F;

// Live sources whose frames can change shape while they play.
bool is_reshaping_source(const Source& source) {
    return source.get_if<Source::Capture>() || source.get_if<Source::AirPlay>() || source.get_if<Source::Ndi>() ||
           source.get_if<Source::Syphon>() || source.get_if<Source::OrvaneDisplay>();
}

bool is_notice_source(const Source& source) {
    return source.get_if<Source::AirPlay>() || source.get_if<Source::Ndi>() || source.get_if<Source::Syphon>() ||
           source.get_if<Source::OrvaneDisplay>();
}

bool is_crop_set(const switcher::LayerCrop& crop) {
    return crop.left != 0 || crop.right != 0 || crop.top != 0 || crop.bottom != 0;
}

std::uint32_t whole_pixels(float value) {
    return value <= 0.0F ? 0U : static_cast<std::uint32_t>(value);
}

struct Composition {
    float width = 0.0F;
    float height = 0.0F;
};

// The new box of a layer whose ratio was just set to `ratio`.
void fit_box(switcher::Layer& layer, bool was_unset, float ratio, Composition screen) {
    auto& scale = layer.transform.scale;
    const float aspect = screen.width / screen.height;
    if (!was_unset && layer.source.get_if<Source::AirPlay>()) {
        // A rotated phone: the box's pixel width and height change places.
        const float old_sx = scale[0];
        scale[0] = static_cast<float>(whole_pixels(scale[1] * screen.height)) / screen.width;
        scale[1] = static_cast<float>(whole_pixels(old_sx * screen.width)) / screen.height;
        return;
    }
    if (!was_unset && is_reshaping_source(layer.source)) {
        // Same width, the height the new shape needs.
        scale[1] = scale[0] * aspect / ratio;
        return;
    }
    if (std::fabs(ratio - aspect) < kRatioTolerance) {
        scale = {1.0F, 1.0F};
    } else if (ratio > aspect) {
        scale = {1.0F, aspect / ratio};
    } else {
        scale = {ratio / aspect, 1.0F};
    }
}

bool should_update(const switcher::Layer& layer, float media_ratio) {
    const float current = layer.aspect_ratio;
    if (current == 0.0F) return true;
    if (is_crop_set(layer.crop)) return false;
    if (std::fabs(media_ratio - current) <= kRatioTolerance) return false;
    return is_reshaping_source(layer.source);
}

bool is_measured(const switcher::Layer& layer) {
    return layer.aspect_ratio == 0.0F || is_reshaping_source(layer.source) ||
           layer.source.get_if<Source::Timeline>() != nullptr;
}

std::optional<float> ratio_of(const std::optional<PixelSize>& size) {
    if (!size || size->second == 0) return std::nullopt;
    return static_cast<float>(size->first) / static_cast<float>(size->second);
}

// The id the renderer knows a layer's media by; none for kinds without a size.
std::optional<std::string> media_id_of(const Source& source) {
    if (const auto* s = source.get_if<Source::Video>()) return s->video_id;
    if (const auto* s = source.get_if<Source::Image>()) return s->image_id;
    if (const auto* s = source.get_if<Source::Capture>()) return s->capture_id;
    if (const auto* s = source.get_if<Source::AirPlay>()) return s->airplay_id;
    if (const auto* s = source.get_if<Source::Ndi>()) return s->layer_id;
    if (const auto* s = source.get_if<Source::Syphon>()) return s->layer_id;
    if (const auto* s = source.get_if<Source::OrvaneDisplay>()) return s->layer_id;
    // A timeline's size comes from its document, and none is loaded in the
    // loop yet.
    return std::nullopt;
}

void for_each_bus(switcher::Screen& screen, const auto& visit) {
    for (switcher::Layer& layer : screen.pgm.layers) visit(layer, "pgm");
    for (switcher::Layer& layer : screen.pvw.layers) visit(layer, "pvw");
}

}  // namespace

std::vector<ipc::IpcEvent> sync_layer_aspect_ratios(switcher::Switcher& switcher,
                                                    const ScreenCompositionSize& composition_size,
                                                    const LayerMediaSize& media_size) {
    std::vector<ipc::IpcEvent> events;
    for (const std::string& screen_id : switcher.list_screens()) {
        const auto [width, height] = composition_size(screen_id);
        if (width == 0 || height == 0) continue;
        const Composition screen{static_cast<float>(width), static_cast<float>(height)};
        switcher::Screen* found = switcher.get_screen(screen_id);
        if (found == nullptr) continue;
        for_each_bus(*found, [&](switcher::Layer& layer, const char* bus) {
            if (!is_measured(layer)) return;
            const std::optional<PixelSize> size = media_size(layer);
            const std::optional<float> media_ratio = ratio_of(size);
            if (!media_ratio || !should_update(layer, *media_ratio)) return;
            const bool was_unset = layer.aspect_ratio == 0.0F;
            layer.set_aspect_ratio(size->first, size->second);
            const float ratio = layer.aspect_ratio;
            fit_box(layer, was_unset, ratio, screen);
            events.push_back(ipc::IpcEvent{ipc::LayerAspectRatioChangedEvent{screen_id, bus, layer.id, ratio}});
            events.push_back(ipc::IpcEvent{ipc::LayerSizeChangedEvent{screen_id, bus, layer.id,
                                                                      whole_pixels(layer.transform.scale[0] * screen.width),
                                                                      whole_pixels(layer.transform.scale[1] * screen.height)}});
        });
    }
    // Live layers left alone because of their crop still hear of a new shape.
    for (const std::string& screen_id : switcher.list_screens()) {
        switcher::Screen* found = switcher.get_screen(screen_id);
        if (found == nullptr) continue;
        for_each_bus(*found, [&](switcher::Layer& layer, const char* bus) {
            if (!is_notice_source(layer.source) || layer.aspect_ratio <= 0.0F) return;
            const std::optional<float> media_ratio = ratio_of(media_size(layer));
            if (media_ratio && std::fabs(*media_ratio - layer.aspect_ratio) > kRatioTolerance) {
                events.push_back(ipc::IpcEvent{ipc::LayerAspectRatioChangedEvent{screen_id, bus, layer.id, *media_ratio}});
            }
        });
    }
    return events;
}

LayerMediaSync::LayerMediaSync(Clock::time_point loop_start) : last_aspect_sync_(loop_start - std::chrono::seconds(1)) {}

RuntimeSnapshots LayerMediaSync::run(EngineState& state, metal_engine::MetalEngine& renderer, Clock::time_point now) {
    if (now - last_aspect_sync_ >= kAspectSyncPeriod) {
        last_aspect_sync_ = now;
        // Only tried: a client editing the switcher must never stall a tick.
        if (auto switcher = state.switching.switcher.try_write()) {
            const auto events = sync_layer_aspect_ratios(
                **switcher,
                [&](const std::string& screen_id) {
                    const auto profile = state.compositions.get_screen_composition_profile(screen_id);
                    return PixelSize{profile.width, profile.height};
                },
                [&](const switcher::Layer& layer) -> std::optional<PixelSize> {
                    const auto id = media_id_of(layer.source);
                    if (!id) return std::nullopt;
                    return renderer.get_media_dimensions(*id);
                });
            switcher.reset();
            for (const ipc::IpcEvent& event : events) {
                state.status.event_tx.send(event);
            }
        }
    }

    // The control interface answers size queries from this cache; a
    // receiver that goes away keeps its last entry.
    const std::vector<std::string> receivers = renderer.get_active_airplay_ids();
    {
        auto cache = state.media.airplay_info_cache.write();
        for (const std::string& id : receivers) {
            if (const auto size = renderer.get_airplay_resolution(id)) {
                (*cache)[id] = CachedAirPlayInfo{true, size->first, size->second};
            }
        }
    }

    // Timelines and grids do not play inside the loop yet: their snapshots
    // are empty, and there is no video of theirs to keep in step.
    RuntimeSnapshots snapshots;

    for (const std::string& id : renderer.get_active_airplay_ids()) {
        if (renderer.get_airplay_resolution_changed(id)) {
            if (const auto size = renderer.get_airplay_resolution(id)) {
                state.status.event_tx.send(ipc::IpcEvent{ipc::AirplayResolutionChangedEvent{id, size->first, size->second}});
            }
        }
    }
    return snapshots;
}

}  // namespace engine
