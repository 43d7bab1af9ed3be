#include "bare_gl_context.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace bench_support {

std::unique_ptr<BareGlContext> BareGlContext::create(std::string& error) {
    std::unique_ptr<BareGlContext> made(new BareGlContext());
    // Looked up by hand: epoxy's wrapper wants an initialised display first.
    const auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) {
        error = "Failed to get an EGL display: EGL_EXT_platform_base is missing";
        return nullptr;
    }
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        error = "Failed to initialise a surfaceless EGL display";
        return nullptr;
    }
    made->display_ = display;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    if (eglBindAPI(EGL_OPENGL_API) == EGL_TRUE) {
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    }
    if (context == EGL_NO_CONTEXT) {
        error = "Failed to create an OpenGL 4.5 core context";
        return nullptr;
    }
    made->context_ = context;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        error = "Failed to make the OpenGL context current";
        return nullptr;
    }
    // Row 0 at the top, as the engine's device sets it, so the bare
    // compositor's quads land the same way.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    return made;
}

BareGlContext::~BareGlContext() {
    if (display_ == nullptr) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != nullptr) eglDestroyContext(display_, context_);
    eglTerminate(display_);
}

}  // namespace bench_support
