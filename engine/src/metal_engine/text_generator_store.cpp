#include "metal_engine/text_generator_store.hpp"

#include <algorithm>

#include "compositor/timer.hpp"

namespace metal_engine {

std::pair<std::uint32_t, std::uint32_t> text_render_target_size(std::uint32_t width, std::uint32_t height) {
    return {std::clamp<std::uint32_t>(width, 1, 1920), std::clamp<std::uint32_t>(height, 1, 1080)};
}

TextGenerator& get_text_generator_with_key_from_store(TextGeneratorStore& store,
                                                       const std::shared_ptr<MetalDevice>& device,
                                                       std::uint32_t width, std::uint32_t height,
                                                       const std::string& key, TextConfig config,
                                                       std::chrono::steady_clock::time_point now,
                                                       const TextRasterSetup& raster) {
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    auto it = store.find(key);
    if (it == store.end()) {
        it = store.try_emplace(key, device, width, height, std::move(config), now).first;
        // The mode is the start-up's; the log names it when the first text layer appears.
        announce_text_raster_mode(raster.async);
        it->second.set_raster_async(raster.async);
        it->second.set_raster_worker(raster.worker);
        return it->second;
    }
    it->second.resize(width, height);
    it->second.update_config(std::move(config));
    return it->second;
}

TextConfig timer_text_config(const sources::Timer& timer, std::int64_t now_unix_ms) {
    TextConfig config;
    config.text = build_timer_text(timer.mode, timer.running, timer.reference_unix_ms, timer.allow_overtime,
                                   timer.show_hours, timer.show_seconds, timer.show_deciseconds,
                                   timer.duration_seconds, timer.elapsed_seconds, timer.clock_24h, timer.prefix,
                                   timer.suffix, now_unix_ms);
    config.font_family = timer.font_family;
    config.font_size = timer.font_size;
    config.font_weight = parse_font_weight(timer.font_weight);
    config.text_color = compositor::timer_text_color(timer, now_unix_ms);
    config.background_color = timer.background_color;
    config.alignment = parse_text_alignment(timer.alignment);
    config.vertical_alignment = parse_vertical_alignment(timer.vertical_alignment);
    config.line_spacing = timer.line_spacing;
    config.padding = timer.padding;
    config.timeline = {false, 0.0f, 0.0f, 0.0f, 0.0f, TimelineLoopMode::Manual, true};
    return config;
}

std::optional<TextTextureInfo> get_timer_texture_info_from_store(TextGeneratorStore& store,
                                                                 const std::shared_ptr<MetalDevice>& device,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 const std::string& key, const sources::Timer& timer,
                                                                 std::int64_t now_unix_ms,
                                                                 std::chrono::steady_clock::time_point now,
                                                                 const TextRasterSetup& raster) {
    auto& generator = get_text_generator_with_key_from_store(store, device, width, height, key,
                                                             timer_text_config(timer, now_unix_ms), now, raster);
    auto texture = generator.texture(now);
    if (!texture || !*texture) return std::nullopt;
    return TextTextureInfo{*texture, (*texture)->width(), (*texture)->height()};
}

void prune_unused_text_generators(TextGeneratorStore& store, TextGeneratorLastUse& last_used,
                                  const std::unordered_set<std::string>& used_keys,
                                  std::chrono::steady_clock::time_point now) {
    for (const auto& key : used_keys) last_used[key] = now;
    std::erase_if(store, [&](const auto& entry) {
        if (used_keys.contains(entry.first)) return false;
        auto it = last_used.find(entry.first);
        const bool stale = it == last_used.end() || now - it->second > std::chrono::seconds(2);
        if (stale && it != last_used.end()) last_used.erase(it);
        return stale;
    });
}

}  // namespace metal_engine
