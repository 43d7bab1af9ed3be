#include <cstring>

#include "platform/gpu/gl.hpp"

namespace platform::gpu {

std::size_t bytes_per_pixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::bgra8:
        case PixelFormat::rgba8: return 4;
        case PixelFormat::rgba16f: return 8;
        case PixelFormat::r8: return 1;
        case PixelFormat::rg8: return 2;
        case PixelFormat::r16: return 2;
        case PixelFormat::rg16: return 4;
    }
    return 4;
}

common::Result<std::shared_ptr<Texture>> Texture::create(Device& /*device*/, std::uint32_t width_px,
                                                         std::uint32_t height_px, PixelFormat format) {
    if (width_px == 0 || height_px == 0) {
        return common::fail("Failed to create texture: size " + std::to_string(width_px) + "x" +
                            std::to_string(height_px) + " is empty");
    }
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (width_px > static_cast<std::uint32_t>(max_size) || height_px > static_cast<std::uint32_t>(max_size)) {
        return common::fail("Failed to create texture: size exceeds the GPU limit of " + std::to_string(max_size));
    }
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    if (name == 0) {
        return common::fail("Failed to create texture: no texture name");
    }
    glTextureStorage2D(name, 1, detail::gl_format(format).internal_format, static_cast<GLsizei>(width_px),
                       static_cast<GLsizei>(height_px));
    return std::shared_ptr<Texture>(new Texture(name, width_px, height_px, format));
}

Texture::~Texture() {
    if (name_ != 0) {
        glDeleteTextures(1, &name_);
    }
}

void Texture::upload(std::span<const std::uint8_t> pixels, std::size_t row_bytes) {
    cleared_colour_.reset();
    const std::size_t tight_row = static_cast<std::size_t>(width_px_) * bytes_per_pixel(format_);
    if (row_bytes == 0) {
        row_bytes = tight_row;
    }
    // A short buffer would make GL read past its end.
    if (row_bytes < tight_row || pixels.size() < row_bytes * (height_px_ - 1) + tight_row) {
        return;
    }
    const auto format = detail::gl_format(format_);
    detail::set_tight_pixel_store();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(row_bytes / bytes_per_pixel(format_)));
    glTextureSubImage2D(name_, 0, 0, 0, static_cast<GLsizei>(width_px_), static_cast<GLsizei>(height_px_),
                        format.transfer_format, format.transfer_type, pixels.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

PboUpload::~PboUpload() {
    if (buffer_ != 0) {
        glDeleteBuffers(1, &buffer_);
    }
}

common::Result<void> PboUpload::upload(Texture& texture, std::span<const std::uint8_t> pixels) {
    const std::size_t size = static_cast<std::size_t>(texture.width()) * texture.height() *
                             bytes_per_pixel(texture.format());
    if (pixels.size() < size) {
        return common::fail("Failed to upload texture: " + std::to_string(pixels.size()) + " bytes for " +
                            std::to_string(size));
    }
    if (buffer_ == 0 || size != size_bytes_) {
        if (buffer_ != 0) {
            glDeleteBuffers(1, &buffer_);
        }
        glCreateBuffers(1, &buffer_);
        glNamedBufferStorage(buffer_, static_cast<GLsizeiptr>(size), nullptr, GL_MAP_WRITE_BIT);
        size_bytes_ = size;
        ++buffers_made_;
    }
    // Invalidating lets the driver hand out fresh memory while the GPU may
    // still read the previous upload from the old contents.
    void* mapped = glMapNamedBufferRange(buffer_, 0, static_cast<GLsizeiptr>(size),
                                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped == nullptr) {
        return common::fail("Failed to upload texture: the upload buffer could not be mapped");
    }
    std::memcpy(mapped, pixels.data(), size);
    if (glUnmapNamedBuffer(buffer_) == GL_FALSE) {
        return common::fail("Failed to upload texture: the upload buffer was lost while it was filled");
    }
    texture.cleared_colour_.reset();
    const auto format = detail::gl_format(texture.format());
    detail::set_tight_pixel_store();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
    glTextureSubImage2D(texture.gl_name(), 0, 0, 0, static_cast<GLsizei>(texture.width()),
                        static_cast<GLsizei>(texture.height()), format.transfer_format, format.transfer_type, nullptr);
    // Unbound at once: every other upload reads client memory.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return {};
}

std::vector<std::uint8_t> Texture::read_pixels() const {
    const auto format = detail::gl_format(format_);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_px_) * height_px_ * bytes_per_pixel(format_));
    detail::set_tight_pixel_store();
    glGetTextureImage(name_, 0, format.transfer_format, format.transfer_type, static_cast<GLsizei>(pixels.size()),
                      pixels.data());
    return pixels;
}

}  // namespace platform::gpu
