#include "screen_assembly/texture_readback.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "common/text.hpp"
#include "engine_state/engine_state.hpp"
#include "ipc/protocol/ipc_event.hpp"
#include "metal_engine/metal_engine.hpp"
#include "screen_assembly/layer_conversion.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "screen_assembly/texture_blit.hpp"

namespace screen_assembly {

namespace {

constexpr std::chrono::milliseconds kReadbackTimeout{2000};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports errors through a callback that must not return; the text
// is kept and the write unwinds by longjmp to the one setjmp below.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;
    ~PngWriter() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

void on_png_error(png_structp png, png_const_charp message) {
    static_cast<PngWriter*>(png_get_error_ptr(png))->error = message != nullptr ? message : "unknown error";
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The C library keeps no C++ objects alive across its longjmp: everything
// here is plain data owned by the caller.
bool write_png_rows(PngWriter& writer, std::FILE* file, std::uint32_t width, std::uint32_t height,
                    png_bytep* rows) {
    if (setjmp(png_jmpbuf(writer.png))) return false;
    png_init_io(writer.png, file);
    png_set_IHDR(writer.png, writer.info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    png_write_image(writer.png, rows);
    png_write_end(writer.png, writer.info);
    return true;
}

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
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = bytes.data() + static_cast<std::size_t>(y) * width * 4;

    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return common::fail(save_error(path, std::strerror(errno)));
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, on_png_error, on_png_warning);
    if (writer.png != nullptr) writer.info = png_create_info_struct(writer.png);
    if (writer.png == nullptr || writer.info == nullptr) {
        return common::fail("Failed to build image buffer from texture bytes");
    }
    if (!write_png_rows(writer, file.get(), width, height, rows.data())) return common::fail(save_error(path, writer.error));
    if (std::fflush(file.get()) != 0) return common::fail(save_error(path, std::strerror(errno)));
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

platform::gpu::TexturePtr resolve_effective_preview_texture(metal_engine::MetalEngine& engine, const engine::EngineState& state,
                                                  std::string_view screen_id, std::string_view bus,
                                                  const platform::gpu::TexturePtr& live, BlitTextureCache& frozen_textures,
                                                  BlitTextureCache& black_textures) {
    const FreezeCopy copy{[&engine](const platform::gpu::Texture& texture, const std::string& key, BlitTextureCache& frozen) {
                              return snapshot_texture_for_atlas(engine, texture, key, frozen);
                          },
                          false};
    return resolve_viewport_texture(engine, state, screen_id, bus, live, frozen_textures, black_textures, copy);
}

}  // namespace screen_assembly
