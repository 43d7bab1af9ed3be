#pragma once
// After a screen's bus is rendered, a copy of it is kept for the screens that
// show it, so their layers draw a picture that stays valid while the
// renderer reuses its targets: at full size, or scaled down to the largest
// size any reader draws it when the source is very large; a second time at
// full size when an output region shows the bus; every render, or only at
// the multiviewer rate when multiviewers are its only readers.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/result.hpp"
#include "screen_assembly/async_blit.hpp"
#include "screen_assembly/screen_source_graph.hpp"

namespace engine {
struct EngineState;
}

namespace screen_assembly {

using SteadyInstant = std::chrono::steady_clock::time_point;
using LastRefreshTimes = std::unordered_map<std::string, SteadyInstant>;

common::Result<void> snapshot_texture_for_screen_source(metal_engine::MetalEngine& renderer, AsyncBlitLanes& lanes,
                                                        const platform::gpu::Texture& source, const std::string& key,
                                                        std::optional<std::pair<std::uint32_t, std::uint32_t>> target,
                                                        bool keep_full_resolution,
                                                        BlitTextureCache& screen_source_textures,
                                                        BlitTextureCache& bus_snapshots);
// Fits inside the box keeping the aspect ratio; never enlarges; each side at least 1.
std::pair<std::uint32_t, std::uint32_t> fit_screen_source_size_within(std::uint32_t width, std::uint32_t height,
                                                                      std::uint32_t max_width,
                                                                      std::uint32_t max_height);
// Above 4096 wide, 2160 high or 3840 x 2160 pixels.
bool is_large_screen_source(std::uint32_t width, std::uint32_t height);
void push_screen_source_snapshot_to_engine(metal_engine::MetalEngine& renderer, const std::string& key,
                                           const BlitTextureCache& screen_source_textures);
bool should_refresh_mv_only_screen_source_snapshot(const std::string& key, SteadyInstant now,
                                                   std::chrono::steady_clock::duration interval,
                                                   const ScreenIdSet& multiviewer_keys, const ScreenIdSet& other_keys,
                                                   LastRefreshTimes& last_refresh);
// What a viewport capture of the bus saves: black while faded, the held
// picture while frozen.
platform::gpu::TexturePtr resolve_effective_screen_source_texture(metal_engine::MetalEngine& renderer, AsyncBlitLanes& lanes,
                                                        const engine::EngineState& state, std::string_view screen_id,
                                                        std::string_view bus, const platform::gpu::TexturePtr& texture,
                                                        BlitTextureCache& frozen_textures,
                                                        BlitTextureCache& black_textures);

// The scaled copy of a texture at the given size (each side at least 1); the
// texture itself when it already has that size; none when it cannot be made.
platform::gpu::TexturePtr resample_texture_for_screen_source(metal_engine::MetalEngine& renderer, const platform::gpu::TexturePtr& texture,
                                                   std::uint32_t width, std::uint32_t height);

}  // namespace screen_assembly
