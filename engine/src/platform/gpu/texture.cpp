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

std::vector<std::uint8_t> Texture::read_pixels() const {
    const auto format = detail::gl_format(format_);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_px_) * height_px_ * bytes_per_pixel(format_));
    detail::set_tight_pixel_store();
    glGetTextureImage(name_, 0, format.transfer_format, format.transfer_type, static_cast<GLsizei>(pixels.size()),
                      pixels.data());
    return pixels;
}

}  // namespace platform::gpu
