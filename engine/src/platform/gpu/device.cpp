#include <epoxy/egl.h>

#include <cstring>
#include <string>

#include "common/logging.hpp"
#include "platform/gpu/egl_error.hpp"
#include "platform/gpu/gl.hpp"

namespace platform::gpu {
namespace {

constexpr std::size_t kUniformRingSlots = 512;
constexpr GLenum kMaxAnisotropy = 0x84FE;  // same value for the ARB and EXT extensions

void set_blend(BlendFunction blend) {
    switch (blend) {
        case BlendFunction::replace:
            glDisable(GL_BLEND);
            return;
        case BlendFunction::premultiplied_over:
            glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendFunction::premultiplied_add:
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendFunction::premultiplied_screen:
            glBlendFuncSeparate(GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
    }
    glBlendEquation(GL_FUNC_ADD);
    glEnable(GL_BLEND);
}

}  // namespace

std::string egl_error_text(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    std::string message = "Failed to ";
    message.append(step);
    message.append(": EGL error ");
    message.append(code);
    return message;
}

struct Device::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint vertex_array = 0;
    GLuint framebuffer = 0;
    GLuint read_framebuffer = 0;
    GLuint source_sampler = 0;
    GLuint minified_source_sampler = 0;
    GLuint plain_sampler = 0;
    GLuint uniform_ring = 0;
    std::size_t uniform_slot_bytes = 0;
    std::size_t uniform_next_slot = 0;
    std::string renderer;

    ~Impl() {
        if (context != EGL_NO_CONTEXT) {
            glDeleteBuffers(1, &uniform_ring);
            glDeleteSamplers(1, &source_sampler);
            glDeleteSamplers(1, &minified_source_sampler);
            glDeleteSamplers(1, &plain_sampler);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteFramebuffers(1, &read_framebuffer);
            glDeleteVertexArrays(1, &vertex_array);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY) {
            eglTerminate(display);
        }
    }
};

common::Result<std::shared_ptr<Device>> Device::create(void* native_display) {
    auto impl = std::make_unique<Impl>();
    // Surfaceless Mesa needs no display server at all, which is what CI and
    // headless shows have; a window display must share its platform with the
    // windows' surfaces.
    // Looked up by hand: the loader's own wrapper wants an initialised display
    // to learn the EGL version, and there is none yet.
    const auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) {
        return common::fail("Failed to get an EGL display: EGL_EXT_platform_base is missing");
    }
    impl->display = native_display == nullptr
                        ? get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                        : get_platform_display(EGL_PLATFORM_X11_KHR, native_display, nullptr);
    if (impl->display == EGL_NO_DISPLAY) {
        return common::fail(egl_error_text("get an EGL display"));
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(impl->display, &major, &minor) != EGL_TRUE) {
        impl->display = EGL_NO_DISPLAY;
        return common::fail(egl_error_text("initialise EGL"));
    }
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        return common::fail(egl_error_text("bind the OpenGL API"));
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    impl->context = eglCreateContext(impl->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (impl->context == EGL_NO_CONTEXT) {
        return common::fail(egl_error_text("create an OpenGL 4.5 core context"));
    }
    if (eglMakeCurrent(impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl->context) != EGL_TRUE) {
        return common::fail(egl_error_text("make the OpenGL context current"));
    }
    impl->renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    // Texture row 0 is the top of the picture everywhere in the engine, as in
    // decoded frames, rasterised text and shared surfaces; this keeps shaders,
    // uploads and readbacks free of flips.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_FRAMEBUFFER_SRGB);

    glCreateVertexArrays(1, &impl->vertex_array);
    glCreateFramebuffers(1, &impl->framebuffer);
    glCreateFramebuffers(1, &impl->read_framebuffer);

    glCreateSamplers(1, &impl->source_sampler);
    glCreateSamplers(1, &impl->minified_source_sampler);
    glCreateSamplers(1, &impl->plain_sampler);
    for (GLuint sampler : {impl->source_sampler, impl->minified_source_sampler, impl->plain_sampler}) {
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    if (epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        // Only where a texture is minified: anisotropy leaves a magnified
        // sample as it is, yet a software rasteriser pays for it on every pixel.
        glSamplerParameterf(impl->minified_source_sampler, kMaxAnisotropy, 16.0f);
    }

    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    const std::size_t align = static_cast<std::size_t>(alignment > 0 ? alignment : 256);
    impl->uniform_slot_bytes = (1024 + align - 1) / align * align;
    glCreateBuffers(1, &impl->uniform_ring);
    glNamedBufferStorage(impl->uniform_ring, static_cast<GLsizeiptr>(impl->uniform_slot_bytes * kUniformRingSlots),
                         nullptr, GL_DYNAMIC_STORAGE_BIT);

    std::shared_ptr<Device> device(new Device());
    device->impl_ = std::move(impl);
    auto transparent = Texture::create(*device, 1, 1, PixelFormat::rgba8);
    if (!transparent) {
        return common::fail(transparent.error());
    }
    const std::uint8_t clear_pixel[4] = {0, 0, 0, 0};
    (*transparent)->upload(clear_pixel);
    device->transparent_ = std::move(*transparent);
    common::log_info("[GPU] ✓ OpenGL 4.5 core context (EGL " + std::to_string(major) + "." + std::to_string(minor) + ") on " +
                     device->impl_->renderer);
    return device;
}

Device::~Device() {
    transparent_.reset();
}

std::string Device::renderer_name() const {
    return impl_->renderer;
}

bool Device::is_software() const {
    return impl_->renderer.find("llvmpipe") != std::string::npos ||
           impl_->renderer.find("softpipe") != std::string::npos;
}

std::uint32_t Device::max_texture_side() const {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    return max_size > 0 ? static_cast<std::uint32_t>(max_size) : 0;
}

void Device::draw(const DrawCall& call) {
    if (call.pipeline == nullptr || call.target == nullptr) {
        return;
    }
    call.target->cleared_colour_.reset();
    glNamedFramebufferTexture(impl_->framebuffer, GL_COLOR_ATTACHMENT0, call.target->gl_name(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, impl_->framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(call.target->width()), static_cast<GLsizei>(call.target->height()));
    if (call.clear_first) {
        glClearNamedFramebufferfv(impl_->framebuffer, GL_COLOR, 0, call.clear_color.data());
    }
    glUseProgram(call.pipeline->gl_name());
    glBindVertexArray(impl_->vertex_array);
    for (std::size_t unit = 0; unit < call.textures.size(); ++unit) {
        const auto& binding = call.textures[unit];
        const Texture* texture = binding.texture != nullptr ? binding.texture : transparent_.get();
        glBindTextureUnit(static_cast<GLuint>(unit), texture->gl_name());
        GLuint sampler = impl_->plain_sampler;
        if (binding.sampler == SamplerKind::source) sampler = impl_->source_sampler;
        if (binding.sampler == SamplerKind::minified_source) sampler = impl_->minified_source_sampler;
        glBindSampler(static_cast<GLuint>(unit), sampler);
    }
    if (!call.uniforms.empty()) {
        const std::size_t bytes = std::min(call.uniforms.size(), impl_->uniform_slot_bytes);
        const std::size_t offset = impl_->uniform_next_slot * impl_->uniform_slot_bytes;
        impl_->uniform_next_slot = (impl_->uniform_next_slot + 1) % kUniformRingSlots;
        glNamedBufferSubData(impl_->uniform_ring, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                             call.uniforms.data());
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, impl_->uniform_ring, static_cast<GLintptr>(offset),
                          static_cast<GLsizeiptr>(bytes));
    }
    set_blend(call.blend);
    glDrawArrays(call.triangle_strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0, static_cast<GLsizei>(call.vertex_count));
    // Blending stays off between draws, as every other user of the context expects.
    if (call.blend != BlendFunction::replace) glDisable(GL_BLEND);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void Device::copy_texture(const Texture& source, Texture& destination) {
    const auto width = std::min(source.width(), destination.width());
    const auto height = std::min(source.height(), destination.height());
    destination.cleared_colour_.reset();
    glCopyImageSubData(source.gl_name(), GL_TEXTURE_2D, 0, 0, 0, 0, destination.gl_name(), GL_TEXTURE_2D, 0, 0, 0,
                       0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1);
}

void Device::blit(const Texture& source, Texture& destination, TextureRect destination_rect, BlitFilter filter) {
    destination.cleared_colour_.reset();
    glNamedFramebufferTexture(impl_->read_framebuffer, GL_COLOR_ATTACHMENT0, source.gl_name(), 0);
    glNamedFramebufferTexture(impl_->framebuffer, GL_COLOR_ATTACHMENT0, destination.gl_name(), 0);
    // Rows run top to bottom in every texture, so a rectangle's y is GL's y.
    glBlitNamedFramebuffer(impl_->read_framebuffer, impl_->framebuffer, 0, 0, static_cast<GLint>(source.width()),
                           static_cast<GLint>(source.height()), static_cast<GLint>(destination_rect.x),
                           static_cast<GLint>(destination_rect.y),
                           static_cast<GLint>(destination_rect.x + destination_rect.width),
                           static_cast<GLint>(destination_rect.y + destination_rect.height), GL_COLOR_BUFFER_BIT,
                           filter == BlitFilter::nearest ? GL_NEAREST : GL_LINEAR);
    // A framebuffer that is not bound keeps an attached texture's storage
    // alive after the texture is deleted, so both let go at once.
    glNamedFramebufferTexture(impl_->read_framebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
    glNamedFramebufferTexture(impl_->framebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
}

void Device::clear(Texture& target, std::array<float, 4> color) {
    if (target.cleared_colour_ == color) {
        return;
    }
    // Cleared as a render target, queued with the draws: clearing the image
    // itself makes a software driver wait for the draws before it and then
    // write every texel on this thread.
    glNamedFramebufferTexture(impl_->framebuffer, GL_COLOR_ATTACHMENT0, target.gl_name(), 0);
    glClearNamedFramebufferfv(impl_->framebuffer, GL_COLOR, 0, color.data());
    target.cleared_colour_ = color;
}

std::unique_ptr<Fence> Device::commit() {
    auto fence = std::make_unique<Fence>();
    glFlush();
    return fence;
}

void Device::finish() {
    glFinish();
}

}  // namespace platform::gpu
