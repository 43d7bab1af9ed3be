#pragma once
// Small GPU utilities around previews and captures: reading a texture back
// as BGRA bytes, saving bytes or a texture as a PNG file and announcing the
// saved capture, black textures of any size and format, and the picture a
// bus's viewport really shows while it is faded to black or frozen.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/broadcast.hpp"
#include "common/result.hpp"
#include "screen_assembly/async_blit.hpp"

namespace engine {
struct EngineState;
}
namespace ipc {
struct IpcEvent;
}

namespace screen_assembly {

struct BgraReadback {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;  // rows top to bottom, blue green red alpha
};

// Waits (bounded) for the GPU; for captures, not for every tick.
common::Result<BgraReadback> read_texture_bgra_bytes(metal_engine::MetalEngine& engine, const platform::gpu::Texture& texture);
common::Result<void> save_bgra_bytes_to_png(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bytes,
                                            const std::filesystem::path& path);
common::Result<void> save_texture_to_png(metal_engine::MetalEngine& engine, const platform::gpu::Texture& texture,
                                         const std::filesystem::path& path);
void clear_texture_to_black(metal_engine::MetalEngine& engine, platform::gpu::Texture& texture);
// The cached opaque black texture for the key at that size and format, made anew when either changes.
common::Result<platform::gpu::TexturePtr> ensure_black_texture(metal_engine::MetalEngine& engine, const std::string& key,
                                                     std::uint32_t width, std::uint32_t height,
                                                     platform::gpu::PixelFormat format, BlitTextureCache& black_textures);
// "viewport_capture_saved" with the path's file name as "media_id".
void emit_viewport_capture_saved_event(common::Broadcast<ipc::IpcEvent>& events, std::string_view screen_id,
                                       std::string_view bus, const std::filesystem::path& path);

// Fade to black wins over freeze; a freeze holds the frame of the tick at
// which it was first seen and copies again only when the bus changes size.
platform::gpu::TexturePtr resolve_effective_preview_texture(metal_engine::MetalEngine& engine, AsyncBlitLanes& lanes,
                                                  const engine::EngineState& state,
                                                  std::string_view screen_id, std::string_view bus,
                                                  const platform::gpu::TexturePtr& live, BlitTextureCache& frozen_textures,
                                                  BlitTextureCache& black_textures);

// The rule above with the freeze copy and its "same picture" test chosen by
// the caller (previews copy on the atlas lane, screen sources keep formats).
struct FreezeCopy {
    std::function<common::Result<void>(const platform::gpu::Texture& live, const std::string& key, BlitTextureCache& frozen)>
        copy;
    bool compare_format = false;
};
platform::gpu::TexturePtr resolve_viewport_texture(metal_engine::MetalEngine& engine, const engine::EngineState& state,
                                         std::string_view screen_id, std::string_view bus,
                                         const platform::gpu::TexturePtr& live, BlitTextureCache& frozen_textures,
                                         BlitTextureCache& black_textures, const FreezeCopy& freeze_copy);

}  // namespace screen_assembly
