#pragma once
// Internal to the GPU layer: the GL entry points (through libepoxy, which
// resolves core and extension functions for EGL contexts at run time) and
// format tables shared by its files.
#include <epoxy/gl.h>

#include "platform/gpu/gpu.hpp"

namespace platform::gpu::detail {

struct GlFormat {
    GLenum internal_format;
    GLenum transfer_format;
    GLenum transfer_type;
};

inline GlFormat gl_format(PixelFormat format) {
    switch (format) {
        case PixelFormat::bgra8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        case PixelFormat::rgba8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case PixelFormat::rgba16f: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case PixelFormat::r8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case PixelFormat::rg8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        case PixelFormat::r16: return {GL_R16, GL_RED, GL_UNSIGNED_SHORT};
        case PixelFormat::rg16: return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// Rows of any width are tightly packed in our transfers.
inline void set_tight_pixel_store() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

}  // namespace platform::gpu::detail
