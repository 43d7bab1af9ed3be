#include "screen_assembly/screen_source_snapshots.hpp"

#include <algorithm>
#include <cmath>

#include "metal_engine/metal_engine.hpp"
#include "screen_assembly/renderer_access.hpp"
#include "screen_assembly/texture_blit.hpp"
#include "screen_assembly/texture_readback.hpp"

namespace screen_assembly {

namespace {

std::string size_text(std::uint32_t width, std::uint32_t height) {
    std::string text = std::to_string(width);
    text.append("x").append(std::to_string(height));
    return text;
}

// A new texture of that size holding the source scaled to it.
platform::gpu::TexturePtr scaled_copy(metal_engine::MetalEngine& renderer, const platform::gpu::Texture& source, std::uint32_t width,
                            std::uint32_t height) {
    platform::gpu::Device& device = renderer.metal_device().device();
    auto scaled = platform::gpu::Texture::create(device, width, height, source.format());
    if (!scaled) return nullptr;
    blit_texture(device, source, **scaled);
    return *scaled;
}

}  // namespace

bool is_large_screen_source(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t area = static_cast<std::uint64_t>(width) * height;  // cannot overflow 64 bits
    return width > 4096 || height > 2160 || area > 8'294'400;
}

std::pair<std::uint32_t, std::uint32_t> fit_screen_source_size_within(std::uint32_t width, std::uint32_t height,
                                                                      std::uint32_t max_width,
                                                                      std::uint32_t max_height) {
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    max_width = std::max<std::uint32_t>(max_width, 1);
    max_height = std::max<std::uint32_t>(max_height, 1);
    if (max_width >= width && max_height >= height) return {width, height};
    const double scale = std::max(std::min(static_cast<double>(max_width) / width,
                                           static_cast<double>(max_height) / height), 0.0001);
    const auto fit = [scale](std::uint32_t extent, std::uint32_t limit) {
        const double scaled = std::max(std::round(extent * scale), 1.0);
        return static_cast<std::uint32_t>(std::min(scaled, static_cast<double>(limit)));
    };
    return {fit(width, max_width), fit(height, max_height)};
}

platform::gpu::TexturePtr resample_texture_for_screen_source(metal_engine::MetalEngine& renderer, const platform::gpu::TexturePtr& texture,
                                                   std::uint32_t width, std::uint32_t height) {
    if (!texture) return nullptr;
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    if (texture->width() == width && texture->height() == height) return texture;
    return scaled_copy(renderer, *texture, width, height);
}

common::Result<void> snapshot_texture_for_screen_source(metal_engine::MetalEngine& renderer, AsyncBlitLanes& lanes,
                                                        const platform::gpu::Texture& source, const std::string& key,
                                                        std::optional<std::pair<std::uint32_t, std::uint32_t>> target,
                                                        bool keep_full_resolution,
                                                        BlitTextureCache& screen_source_textures,
                                                        BlitTextureCache& bus_snapshots) {
    if (keep_full_resolution) {
        if (auto copied = snapshot_texture_for_output_mapping(renderer, lanes, source, key, bus_snapshots); !copied) {
            return copied;
        }
    }
    const std::uint32_t w = source.width();
    const std::uint32_t h = source.height();
    if (w == 0 || h == 0) {
        std::string message = "Cannot snapshot empty screen-source texture '";
        message.append(key).append("' (").append(size_text(w, h)).append(")");
        return common::fail(message);
    }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> scaled_size;
    if (target) {
        const auto fitted = fit_screen_source_size_within(w, h, target->first, target->second);
        // Half-float pictures are kept as they are: scaling them down would
        // cost the precision the screen was rendered at for.
        if (fitted != std::pair{w, h} && source.format() != platform::gpu::PixelFormat::rgba16f && is_large_screen_source(w, h)) {
            scaled_size = fitted;
        }
    }
    platform::gpu::TexturePtr chosen;
    if (scaled_size) {
        chosen = scaled_copy(renderer, source, scaled_size->first, scaled_size->second);
        if (!chosen) {
            std::string message = "Failed to downscale screen-source '";
            message.append(key).append("' from ").append(size_text(w, h)).append(" to ");
            message.append(size_text(scaled_size->first, scaled_size->second));
            return common::fail(message);
        }
    } else if (keep_full_resolution) {
        const auto found = bus_snapshots.find(key);
        if (found == bus_snapshots.end() || !found->second) {
            std::string message = "Missing full-resolution snapshot for '";
            message.append(key).append("'");
            return common::fail(message);
        }
        chosen = found->second;
    } else {
        if (auto copied = snapshot_texture_for_output_mapping(renderer, lanes, source, key, screen_source_textures); !copied) {
            return copied;
        }
        bus_snapshots.erase(key);
        return {};
    }
    if (!keep_full_resolution) bus_snapshots.erase(key);
    screen_source_textures.insert_or_assign(key, std::move(chosen));
    return {};
}

void push_screen_source_snapshot_to_engine(metal_engine::MetalEngine& renderer, const std::string& key,
                                           const BlitTextureCache& screen_source_textures) {
    if (const auto found = screen_source_textures.find(key); found != screen_source_textures.end()) {
        renderer_upsert_screen_source_texture(renderer, key, found->second);
    }
}

bool should_refresh_mv_only_screen_source_snapshot(const std::string& key, SteadyInstant now,
                                                   std::chrono::steady_clock::duration interval,
                                                   const ScreenIdSet& multiviewer_keys, const ScreenIdSet& other_keys,
                                                   LastRefreshTimes& last_refresh) {
    const bool multiviewer_only = multiviewer_keys.contains(key) && !other_keys.contains(key);
    if (!multiviewer_only) {
        last_refresh.erase(key);
        return true;
    }
    if (interval > std::chrono::steady_clock::duration::zero()) {
        if (const auto last = last_refresh.find(key); last != last_refresh.end()) {
            const auto elapsed = now > last->second ? now - last->second : std::chrono::steady_clock::duration::zero();
            if (elapsed < interval) return false;
        }
    }
    last_refresh.insert_or_assign(key, now);
    return true;
}

platform::gpu::TexturePtr resolve_effective_screen_source_texture(metal_engine::MetalEngine& renderer, AsyncBlitLanes& lanes,
                                                        const engine::EngineState& state, std::string_view screen_id,
                                                        std::string_view bus, const platform::gpu::TexturePtr& texture,
                                                        BlitTextureCache& frozen_textures,
                                                        BlitTextureCache& black_textures) {
    const FreezeCopy copy{[&renderer, &lanes](const platform::gpu::Texture& live, const std::string& key, BlitTextureCache& frozen) {
                              return snapshot_texture_for_output_mapping(renderer, lanes, live, key, frozen);
                          },
                          true};
    return resolve_viewport_texture(renderer, state, screen_id, bus, texture, frozen_textures, black_textures, copy);
}

}  // namespace screen_assembly
