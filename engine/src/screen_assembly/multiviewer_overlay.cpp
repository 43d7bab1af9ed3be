#include "screen_assembly/multiviewer_overlay.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/text.hpp"
#include "screen_assembly/layer_conversion.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "switcher/screen.hpp"

namespace screen_assembly {

namespace {

namespace src = compositor::source_kinds;
using Rgba = compositor::Color;

struct OverlayMetrics {
    float border = 0.0f;
    float strip_height = 0.0f;
    float font_size = 0.0f;
    float padding = 0.0f;
};

struct TileColours {
    Rgba border;
    Rgba text;
};

constexpr Rgba kStripColour{0.0f, 0.0f, 0.0f, 0.58f};

OverlayMetrics overlay_metrics(std::uint32_t width, std::uint32_t height) {
    const float m = std::max(static_cast<float>(std::min(width, height)), 1.0f);
    return {.border = std::clamp(m * 0.0022f, 2.0f, 6.0f),
            .strip_height = std::clamp(m * 0.055f, 28.0f, 56.0f),
            .font_size = std::clamp(m * 0.02f, 18.0f, 34.0f),
            .padding = std::clamp(m * 0.008f, 6.0f, 16.0f)};
}

TileColours tile_colours(const compositor::LayerSource& source) {
    if (const auto* screen = source.get_if<src::Screen>()) {
        const std::string_view bus = common::trim_unicode_whitespace(screen->source_bus);
        if (common::ascii_equals_ignore_case(bus, kBusPvw)) {
            return {{0.18f, 0.90f, 0.34f, 0.98f}, {0.24f, 0.98f, 0.45f, 1.0f}};
        }
        if (common::ascii_equals_ignore_case(bus, kBusPgm)) {
            return {{0.95f, 0.22f, 0.22f, 0.98f}, {1.0f, 0.34f, 0.34f, 1.0f}};
        }
    }
    return {{0.96f, 0.97f, 1.0f, 0.98f}, {1.0f, 1.0f, 1.0f, 0.96f}};
}

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t fallback_extent(std::uint32_t canvas, float scale) {
    const double extent = std::round(static_cast<double>(canvas) * std::max(std::fabs(scale), 0.001f));
    return static_cast<std::uint32_t>(std::clamp(extent, 1.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

std::optional<std::string_view> media_id_of(const compositor::LayerSource& source) {
    if (const auto* s = source.get_if<src::Video>()) return s->video_id;
    if (const auto* s = source.get_if<src::Image>()) return s->image_id;
    if (const auto* s = source.get_if<src::Capture>()) return s->capture_id;
    if (const auto* s = source.get_if<src::AirPlay>()) return s->airplay_id;
    if (const auto* s = source.get_if<src::Ndi>()) return s->layer_id;
    if (const auto* s = source.get_if<src::Syphon>()) return s->layer_id;
    if (const auto* s = source.get_if<src::OrvaneDisplay>()) return s->layer_id;
    return std::nullopt;
}

src::Text label_text_source(std::string text, std::string instance_id, const OverlayMetrics& metrics,
                            const Rgba& colour) {
    src::Text label;
    label.text = std::move(text);
    label.instance_id = std::move(instance_id);
    label.font_family = "Helvetica";
    label.font_weight = "Semibold";
    label.font_size = metrics.font_size;
    label.text_color = colour;
    label.background_color = {0.0f, 0.0f, 0.0f, 0.0f};
    label.alignment = "left";
    label.vertical_alignment = "center";
    label.line_spacing = 1.0f;
    label.padding = metrics.padding;
    label.timeline_enabled = false;
    label.timeline_trigger_on_take = false;
    label.timeline_pre_fade = 0.0f;
    label.timeline_fade_in = 0.0f;
    label.timeline_hold = 0.0f;
    label.timeline_fade_out = 0.0f;
    label.timeline_loop_mode = "loop";
    return label;
}

}  // namespace

std::string multiviewer_overlay_layer_id(std::string_view part, std::string_view screen_id,
                                         std::string_view layer_id) {
    std::string id = "__multiviewer_";
    id.append(part).append(":").append(screen_id).append(":").append(layer_id);
    return id;
}

metal_engine::Layer multiviewer_overlay_base_layer(std::string id, std::int32_t z_order,
                                                   metal_engine::LayerSourceType source,
                                                   const compositor::Transform& transform) {
    metal_engine::Layer layer;
    layer.id = std::move(id);
    layer.z_order = z_order;
    layer.source = std::move(source);
    layer.x = transform.position[0];
    layer.y = transform.position[1];
    layer.scale_x = std::max(std::fabs(transform.scale[0]), 0.001f);
    layer.scale_y = std::max(std::fabs(transform.scale[1]), 0.001f);
    layer.rotation = transform.rotation;
    layer.opacity = 1.0f;
    layer.blend_mode = metal_engine::BlendMode::Normal;
    layer.visible = true;
    layer.lock_aspect_ratio = false;
    layer.fit_mode = metal_engine::FitMode::Fill;
    layer.flip = metal_engine::FlipMode::Off;
    layer.aspect_ratio = 0.0f;
    layer.playback_speed = 1.0f;
    layer.timeline_enabled = false;
    layer.timeline_trigger_on_take = false;
    layer.timeline_loop_mode = "loop";
    layer.upscale = metal_engine::UpscaleEffect::disabled();
    return layer;
}

std::pair<std::uint32_t, std::uint32_t> multiviewer_source_original_resolution(
    const compositor::LayerSource& source, std::uint32_t fallback_width, std::uint32_t fallback_height,
    const metal_engine::MetalEngine& renderer, const CompositionProfiles& profiles,
    const LiveSourceManagers& managers) {
    const std::pair fallback{std::max<std::uint32_t>(fallback_width, 1), std::max<std::uint32_t>(fallback_height, 1)};
    const auto profile_size = [](const settings::CompositionSettings& profile) {
        return std::pair{std::max<std::uint32_t>(profile.width, 1), std::max<std::uint32_t>(profile.height, 1)};
    };
    if (const auto* screen = source.get_if<src::Screen>()) {
        const std::string id(common::trim_unicode_whitespace(screen->source_screen_id));
        if (const auto found = profiles.find(id); !id.empty() && found != profiles.end()) {
            return profile_size(found->second);
        }
        if (const auto main = profiles.find(std::string(kMainScreenId)); main != profiles.end()) {
            return profile_size(main->second);
        }
        return fallback;
    }
    if (const auto* capture = source.get_if<src::Capture>()) {
        if (capture->width.value_or(0) > 0 && capture->height.value_or(0) > 0) {
            return {*capture->width, *capture->height};
        }
    }
    if (const auto media = media_id_of(source)) {
        const auto size = renderer_media_dimensions(renderer, *media, managers);
        if (size && size->first > 0 && size->second > 0) return *size;
    }
    return fallback;
}

void append_multiviewer_overlay_layers(std::string_view screen_id, const switcher::Screen& screen,
                                       std::uint32_t width, std::uint32_t height,
                                       const metal_engine::MetalEngine& renderer, const MultiviewerInputs& inputs,
                                       const LiveSourceManagers& managers, std::vector<metal_engine::Layer>& layers) {
    if (!is_multiviewer_screen_id(screen_id) || width == 0 || height == 0) return;
    std::int32_t highest = 0;
    if (!layers.empty()) highest = std::ranges::max(layers, {}, &metal_engine::Layer::z_order).z_order;
    std::int32_t z = saturating_add(highest, 1000);
    const OverlayMetrics metrics = overlay_metrics(width, height);

    const auto append_solid = [&](std::string id, const PixelRect& rect, const Rgba& colour) {
        if (rect.width < 1.0f || rect.height < 1.0f) return;
        layers.push_back(multiviewer_overlay_base_layer(std::move(id), z, src::Solid{colour},
                                                        transform_from_pixel_rect(width, height, rect)));
        z = saturating_add(z, 1);
    };

    for (const switcher::Layer& tile : screen.pgm.layers) {
        const auto [original_width, original_height] = multiviewer_source_original_resolution(
            tile.source, fallback_extent(width, tile.transform.scale[0]),
            fallback_extent(height, tile.transform.scale[1]), renderer, inputs.composition_profiles, managers);
        std::string text = multiviewer_source_label(tile.source, inputs.screen_labels, managers.orvane_display);
        text.append(" | ").append(short_multiviewer_label(tile.id, 26)).append(" | ");
        text.append(std::to_string(original_width)).append("x").append(std::to_string(original_height));
        const TileColours colours = tile_colours(tile.source);

        const PixelRect rect = transform_to_pixel_rect(tile.transform, width, height);
        if (rect.width < 2.0f || rect.height < 2.0f) continue;
        const float b = std::max(std::min({metrics.border, rect.width * 0.5f, rect.height * 0.5f}), 1.0f);
        const PixelRect inner{rect.x + b, rect.y + b, std::max(rect.width - 2.0f * b, 1.0f),
                              std::max(rect.height - 2.0f * b, 1.0f)};
        const PixelRect strip{inner.x, inner.y, inner.width, std::max(std::min(metrics.strip_height, inner.height), 1.0f)};

        const auto id = [&](std::string_view part) { return multiviewer_overlay_layer_id(part, screen_id, tile.id); };
        append_solid(id("border_top"), {rect.x, rect.y, rect.width, b}, colours.border);
        append_solid(id("border_bottom"), {rect.x, rect.y + rect.height - b, rect.width, b}, colours.border);
        append_solid(id("border_left"), {rect.x, rect.y, b, rect.height}, colours.border);
        append_solid(id("border_right"), {rect.x + rect.width - b, rect.y, b, rect.height}, colours.border);
        append_solid(id("label_strip"), strip, kStripColour);

        std::string instance = "mv_label:";
        instance.append(screen_id).append(":").append(tile.id);
        layers.push_back(multiviewer_overlay_base_layer(
            id("label"), z, label_text_source(std::move(text), std::move(instance), metrics, colours.text),
            transform_from_pixel_rect(width, height, strip)));
        z = saturating_add(z, 1);
    }
}

std::optional<double> parse_multiviewer_fps_setting(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string_view text = common::trim_unicode_whitespace(*value);
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(parsed) || parsed <= 0.0) return std::nullopt;
    return std::clamp(parsed, 1.0, 240.0);
}

double multiviewer_render_target_fps_with(double main_fps, std::optional<double> target_fps,
                                          std::optional<double> max_fps) {
    const double main = std::isfinite(main_fps) ? std::max(main_fps, 1.0) : 1.0;
    if (target_fps) return std::max(std::min(*target_fps, main), 1.0);
    if (max_fps) return std::max(std::min(main, *max_fps), 1.0);
    return main;
}

}  // namespace screen_assembly
