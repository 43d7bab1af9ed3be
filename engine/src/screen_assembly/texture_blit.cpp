#include "screen_assembly/texture_blit.hpp"

#include <epoxy/gl.h>

namespace screen_assembly {

namespace {

// One read or draw framebuffer around a texture for the length of a blit.
class TextureFramebuffer {
public:
    explicit TextureFramebuffer(const platform::gpu::Texture& texture) {
        glCreateFramebuffers(1, &name_);
        glNamedFramebufferTexture(name_, GL_COLOR_ATTACHMENT0, texture.gl_name(), 0);
    }
    ~TextureFramebuffer() { glDeleteFramebuffers(1, &name_); }
    TextureFramebuffer(const TextureFramebuffer&) = delete;
    TextureFramebuffer& operator=(const TextureFramebuffer&) = delete;
    GLuint name() const { return name_; }

private:
    GLuint name_ = 0;
};

bool is_eight_bit_rgba(platform::gpu::PixelFormat format) {
    // BGRA8 is stored as RGBA8; only its transfers differ.
    return format == platform::gpu::PixelFormat::bgra8 || format == platform::gpu::PixelFormat::rgba8;
}

}  // namespace

bool textures_share_storage(platform::gpu::PixelFormat a, platform::gpu::PixelFormat b) {
    return a == b || (is_eight_bit_rgba(a) && is_eight_bit_rgba(b));
}

void blit_texture(platform::gpu::Device& device, const platform::gpu::Texture& source, platform::gpu::Texture& destination) {
    if (source.width() == destination.width() && source.height() == destination.height() &&
        textures_share_storage(source.format(), destination.format())) {
        device.copy_texture(source, destination);
        return;
    }
    const TextureFramebuffer read(source);
    const TextureFramebuffer draw(destination);
    const bool same_size = source.width() == destination.width() && source.height() == destination.height();
    glBlitNamedFramebuffer(read.name(), draw.name(), 0, 0, static_cast<GLint>(source.width()),
                           static_cast<GLint>(source.height()), 0, 0, static_cast<GLint>(destination.width()),
                           static_cast<GLint>(destination.height()), GL_COLOR_BUFFER_BIT,
                           same_size ? GL_NEAREST : GL_LINEAR);
}

void blit_texture_into_rect(const platform::gpu::Texture& source, platform::gpu::Texture& destination, TextureRect rect) {
    const TextureFramebuffer read(source);
    const TextureFramebuffer draw(destination);
    // Rows run top to bottom in every texture here, so a rectangle's y is GL's y.
    glBlitNamedFramebuffer(read.name(), draw.name(), 0, 0, static_cast<GLint>(source.width()),
                           static_cast<GLint>(source.height()), static_cast<GLint>(rect.x), static_cast<GLint>(rect.y),
                           static_cast<GLint>(rect.x + rect.width), static_cast<GLint>(rect.y + rect.height),
                           GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

}  // namespace screen_assembly
