#include "screen_assembly/texture_readback.hpp"

#include <limits>

#include "common/text.hpp"
#include "engine_state/engine_state.hpp"
#include "ipc/protocol/ipc_event.hpp"
#include "metal_engine/metal_engine.hpp"
#include "platform/image/image.hpp"
#include "screen_assembly/layer_conversion.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "screen_assembly/texture_blit.hpp"

namespace screen_assembly {

namespace {

constexpr std::chrono::milliseconds kReadbackTimeout{2000};

std::string save_error(const std::filesystem::path& path, std::string_view error) {
    std::string message = "Failed to save PNG '";
    message.append(path.string()).append("': ").append(error);
    return message;
}

}  // namespace

common::Result<BgraReadback> read_texture_bgra_bytes(metal_engine::MetalEngine& engine, const platform::gpu::Texture& texture) {
    if (texture.width() == 0 || texture.height() == 0) return common::fail("Cannot save empty texture");
    platform::gpu::Device& device = engine.metal_device().device();
    auto staging = platform::gpu::Texture::create(device, texture.width(), texture.height(), platform::gpu::PixelFormat::bgra8);
    if (!staging) return common::fail(staging.error());
    blit_texture(device, texture, **staging);
    platform::gpu::PboReadback readback;
    readback.start(**staging);
    auto pixels = readback.take(kReadbackTimeout);
    if (!pixels) return common::fail("Failed to read back texture: the GPU did not finish the copy");
    return BgraReadback{texture.width(), texture.height(), std::move(*pixels)};
}

common::Result<void> save_bgra_bytes_to_png(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bytes,
                                            const std::filesystem::path& path) {
    if (width == 0 || height == 0) return common::fail("Cannot save empty texture");
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    const std::uint64_t expected =
        pixels > std::numeric_limits<std::uint64_t>::max() / 4 ? std::numeric_limits<std::uint64_t>::max() : pixels * 4;
    if (bytes.size() != expected) {
        std::string message = "Texture byte length mismatch (expected ";
        message.append(std::to_string(expected)).append(", got ").append(std::to_string(bytes.size())).append(")");
        return common::fail(message);
    }
    for (std::size_t i = 0; i < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);  // BGRA → RGBA
    if (!common::ascii_equals_ignore_case(path.extension().string(), ".png")) {
        return common::fail(save_error(path, "only PNG files can be written"));
    }
    const platform::image::RgbaImage image{width, height, bytes};
    if (auto written = platform::image::write_png_file(path, image); !written) {
        if (written.error().step == platform::image::PngError::Step::set_up_encoder) {
            return common::fail("Failed to build image buffer from texture bytes");
        }
        return common::fail(save_error(path, written.error().cause));
    }
    return {};
}

common::Result<void> save_texture_to_png(metal_engine::MetalEngine& engine, const platform::gpu::Texture& texture,
                                         const std::filesystem::path& path) {
    auto readback = read_texture_bgra_bytes(engine, texture);
    if (!readback) return common::fail(readback.error());
    return save_bgra_bytes_to_png(readback->width, readback->height, std::move(readback->bytes), path);
}

void clear_texture_to_black(metal_engine::MetalEngine& engine, platform::gpu::Texture& texture) {
    platform::gpu::Device& device = engine.metal_device().device();
    device.clear(texture, {0.0f, 0.0f, 0.0f, 1.0f});
    device.commit()->wait(kReadbackTimeout);
}

common::Result<platform::gpu::TexturePtr> ensure_black_texture(metal_engine::MetalEngine& engine, const std::string& key,
                                                     std::uint32_t width, std::uint32_t height,
                                                     platform::gpu::PixelFormat format, BlitTextureCache& black_textures) {
    if (const auto found = black_textures.find(key); found != black_textures.end() && found->second &&
                                                     found->second->width() == width &&
                                                     found->second->height() == height &&
                                                     found->second->format() == format) {
        return found->second;
    }
    auto created = platform::gpu::Texture::create(engine.metal_device().device(), width, height, format);
    if (!created) return common::fail(created.error());
    clear_texture_to_black(engine, **created);
    black_textures.insert_or_assign(key, *created);
    const auto stored = black_textures.find(key);
    if (stored == black_textures.end()) {
        std::string message = "Black texture cache miss for '";
        message.append(key).append("'");
        return common::fail(message);
    }
    return stored->second;
}

void emit_viewport_capture_saved_event(common::Broadcast<ipc::IpcEvent>& events, std::string_view screen_id,
                                       std::string_view bus, const std::filesystem::path& path) {
    ipc::ViewportCaptureSavedEvent saved;
    saved.screen_id = std::string(screen_id);
    saved.bus = std::string(bus);
    saved.path = path.string();
    const std::string name = path.has_filename() ? path.filename().string() : std::string();
    saved.media_id = common::is_valid_utf8(name) && name != ".." && name != "." ? name : std::string();
    events.send(ipc::IpcEvent{std::move(saved)});
}

platform::gpu::TexturePtr resolve_viewport_texture(metal_engine::MetalEngine& engine, const engine::EngineState& state,
                                         std::string_view screen_id, std::string_view bus,
                                         const platform::gpu::TexturePtr& live, BlitTextureCache& frozen_textures,
                                         BlitTextureCache& black_textures, const FreezeCopy& freeze_copy) {
    if (!live) return live;
    const std::string key = viewport_bus_key(screen_id, bus);
    const auto [ftb, freeze] = viewport_effect_state(state.switching, screen_id, bus);
    if (ftb) {
        frozen_textures.erase(key);
        auto black = ensure_black_texture(engine, key, live->width(), live->height(), live->format(), black_textures);
        return black ? *black : live;
    }
    if (!freeze) {
        frozen_textures.erase(key);
        return live;
    }
    const auto held = frozen_textures.find(key);
    const bool same_picture = held != frozen_textures.end() && held->second &&
                              held->second->width() == live->width() && held->second->height() == live->height() &&
                              (!freeze_copy.compare_format || held->second->format() == live->format());
    if (!same_picture && !freeze_copy.copy(*live, key, frozen_textures)) {
        // A refused copy leaves a texture that never received this frame;
        // holding it would freeze the viewport on black, so the next tick
        // tries again and this one shows the live picture.
        frozen_textures.erase(key);
    }
    const auto frozen = frozen_textures.find(key);
    return frozen != frozen_textures.end() && frozen->second ? frozen->second : live;
}

platform::gpu::TexturePtr resolve_effective_preview_texture(metal_engine::MetalEngine& engine, AsyncBlitLanes& lanes,
                                                  const engine::EngineState& state,
                                                  std::string_view screen_id, std::string_view bus,
                                                  const platform::gpu::TexturePtr& live, BlitTextureCache& frozen_textures,
                                                  BlitTextureCache& black_textures) {
    const FreezeCopy copy{[&engine, &lanes](const platform::gpu::Texture& texture, const std::string& key, BlitTextureCache& frozen) {
                              return snapshot_texture_for_atlas(engine, lanes, texture, key, frozen);
                          },
                          false};
    return resolve_viewport_texture(engine, state, screen_id, bus, live, frozen_textures, black_textures, copy);
}

}  // namespace screen_assembly
