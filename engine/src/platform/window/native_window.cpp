#include "platform/window/native_window.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include "common/logging.hpp"
#include "platform/gpu/egl_error.hpp"
#include "platform/window/window_system.hpp"

namespace platform::window_system {
namespace {

// Texture row 0 is the top of the picture. The context keeps an upper-left
// clip origin for its textures, which puts clip-space y = -1 at the top row
// of a window, so the top vertex takes v = 0.
const char* const kScaleVertex = R"(
layout(location = 0) out vec2 v_uv;
const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
                                vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
void main() {
    vec2 c = corners[gl_VertexID];
    gl_Position = vec4(c, 0.0, 1.0);
    v_uv = vec2((c.x + 1.0) * 0.5, (c.y + 1.0) * 0.5);
}
)";

// X11 windows are SDR: linear 16-bit float pictures are ACES-mapped and
// sRGB-encoded, others pass through.
const char* const kScaleFragment = R"(
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
layout(binding = 0) uniform sampler2D tex;
layout(location = 0) uniform int hdr_input;
vec3 srgb_encode(vec3 y) {
    return mix(12.92 * y, 1.055 * pow(max(y, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055, greaterThan(y, vec3(0.0031308)));
}
void main() {
    vec4 c = texture(tex, v_uv);
    if (hdr_input != 0) {
        vec3 v = max(c.rgb, vec3(0.0));
        vec3 mapped = clamp(v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14), 0.0, 1.0);
        c.rgb = clamp(srgb_encode(mapped), 0.0, 1.0);
    }
    out_color = vec4(c.rgb, 1.0);
}
)";


}  // namespace

struct NativeWindow::Impl {
    GLFWwindow* window = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    std::optional<platform::gpu::Pipeline> pipeline;
    GLuint vertex_array = 0;
    GLuint sampler = 0;
    bool close_requested = false;
    bool pointer_activity = false;
    std::optional<std::array<int, 4>> windowed_geometry;

    ~Impl() {
        if (sampler != 0) glDeleteSamplers(1, &sampler);
        if (vertex_array != 0) glDeleteVertexArrays(1, &vertex_array);
        pipeline.reset();
        if (surface != EGL_NO_SURFACE) {
            // The surface must not be current when it goes.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, eglGetCurrentContext());
            eglDestroySurface(display, surface);
        }
        if (window != nullptr) glfwDestroyWindow(window);
    }
};

namespace {

void on_close(GLFWwindow* window) {
    auto* impl = static_cast<NativeWindow::Impl*>(glfwGetWindowUserPointer(window));
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    if (impl == nullptr) return;
    impl->close_requested = true;
    // The window leaves the screen at once; its owner decides what a close means.
    glfwHideWindow(window);
}

void on_pointer(GLFWwindow* window) {
    if (auto* impl = static_cast<NativeWindow::Impl*>(glfwGetWindowUserPointer(window))) impl->pointer_activity = true;
}

}  // namespace

common::Result<std::unique_ptr<NativeWindow>> NativeWindow::create(WindowSystem& windows, const WindowOptions& options) {
    if (!windows.available()) return common::fail("Failed to create window: " + windows.unavailable_reason());
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext context = eglGetCurrentContext();
    if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT) {
        return common::fail("Failed to create window: no GPU context on this thread");
    }
    std::unique_ptr<NativeWindow> result(new NativeWindow());
    result->impl_ = std::make_unique<Impl>();
    auto& impl = *result->impl_;
    impl.display = display;

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, options.decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, options.floating ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    impl.window = glfwCreateWindow(static_cast<int>(std::max<std::uint32_t>(options.width, 1)),
                                   static_cast<int>(std::max<std::uint32_t>(options.height, 1)),
                                   options.title.c_str(), nullptr, nullptr);
    if (impl.window == nullptr) return common::fail("Failed to create window: GLFW could not make it");
    glfwSetWindowUserPointer(impl.window, &impl);
    glfwSetWindowCloseCallback(impl.window, on_close);
    glfwSetCursorPosCallback(impl.window, [](GLFWwindow* window, double, double) { on_pointer(window); });
    glfwSetMouseButtonCallback(impl.window, [](GLFWwindow* window, int, int, int) { on_pointer(window); });
    glfwSetScrollCallback(impl.window, [](GLFWwindow* window, double, double) { on_pointer(window); });
    if (options.position) glfwSetWindowPos(impl.window, options.position->first, options.position->second);

    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                        EGL_BLUE_SIZE,    8,              EGL_NONE};
    // The surface's config must match the window's visual.
    const auto visual_id = static_cast<EGLint>(
        XVisualIDFromVisual(DefaultVisual(glfwGetX11Display(), DefaultScreen(glfwGetX11Display()))));
    EGLint config_count = 0;
    eglChooseConfig(display, config_attributes, nullptr, 0, &config_count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(std::max(config_count, 0)));
    eglChooseConfig(display, config_attributes, configs.data(), config_count, &config_count);
    EGLConfig chosen = nullptr;
    for (EGLConfig config : configs) {
        EGLint native_visual = 0;
        eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &native_visual);
        if (native_visual == visual_id) {
            chosen = config;
            break;
        }
    }
    if (chosen == nullptr && !configs.empty()) chosen = configs.front();
    if (chosen == nullptr) return common::fail(platform::gpu::egl_error_text("choose a window surface configuration"));
    impl.surface = eglCreateWindowSurface(display, chosen,
                                          static_cast<EGLNativeWindowType>(glfwGetX11Window(impl.window)), nullptr);
    if (impl.surface == EGL_NO_SURFACE) return common::fail(platform::gpu::egl_error_text("create the window surface"));

    auto pipeline = platform::gpu::Pipeline::create("", kScaleVertex, kScaleFragment);
    if (!pipeline) {
        const bool link = pipeline.error().stage == platform::gpu::ProgramError::Stage::link;
        return common::fail((link ? "Failed to create scale pipeline: " : "Failed to compile scale shader: ") +
                            pipeline.error().message);
    }
    impl.pipeline.emplace(std::move(*pipeline));
    glCreateVertexArrays(1, &impl.vertex_array);
    glCreateSamplers(1, &impl.sampler);
    glSamplerParameteri(impl.sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(impl.sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(impl.sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(impl.sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // Swaps never wait for the display: the refresh timer paces the loop.
    if (eglMakeCurrent(display, impl.surface, impl.surface, context) == EGL_TRUE) {
        eglSwapInterval(display, 0);
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    return result;
}

NativeWindow::~NativeWindow() = default;

void NativeWindow::show() {
    glfwShowWindow(impl_->window);
}

void NativeWindow::hide() {
    glfwHideWindow(impl_->window);
}

bool NativeWindow::visible() const {
    return glfwGetWindowAttrib(impl_->window, GLFW_VISIBLE) == GLFW_TRUE;
}

bool NativeWindow::take_close_request() {
    return std::exchange(impl_->close_requested, false);
}

bool NativeWindow::take_pointer_activity() {
    return std::exchange(impl_->pointer_activity, false);
}

std::pair<std::uint32_t, std::uint32_t> NativeWindow::content_size() const {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(impl_->window, &width, &height);
    return {static_cast<std::uint32_t>(std::max(width, 1)), static_cast<std::uint32_t>(std::max(height, 1))};
}

void NativeWindow::set_size(std::uint32_t width, std::uint32_t height) {
    glfwSetWindowSize(impl_->window, static_cast<int>(std::max<std::uint32_t>(width, 1)),
                      static_cast<int>(std::max<std::uint32_t>(height, 1)));
}

void NativeWindow::set_title(const std::string& title) {
    glfwSetWindowTitle(impl_->window, title.c_str());
}

void NativeWindow::set_cursor_hidden(bool hidden) {
    glfwSetInputMode(impl_->window, GLFW_CURSOR, hidden ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL);
}

bool NativeWindow::focused() const {
    return glfwGetWindowAttrib(impl_->window, GLFW_FOCUSED) == GLFW_TRUE;
}

namespace {

GLFWmonitor* monitor_of(GLFWwindow* window) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    const int centre_x = x + width / 2;
    const int centre_y = y + height / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int mx = 0;
        int my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode != nullptr && centre_x >= mx && centre_x < mx + mode->width && centre_y >= my &&
            centre_y < my + mode->height) {
            return monitors[i];
        }
    }
    return glfwGetPrimaryMonitor();
}

}  // namespace

void NativeWindow::set_full_screen(bool full_screen) {
    if (full_screen == is_full_screen()) return;
    if (full_screen) {
        std::array<int, 4> geometry{};
        glfwGetWindowPos(impl_->window, &geometry[0], &geometry[1]);
        glfwGetWindowSize(impl_->window, &geometry[2], &geometry[3]);
        impl_->windowed_geometry = geometry;
        GLFWmonitor* monitor = monitor_of(impl_->window);
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (mode != nullptr) glfwSetWindowMonitor(impl_->window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        const auto geometry = impl_->windowed_geometry.value_or(std::array<int, 4>{100, 100, 1280, 720});
        glfwSetWindowMonitor(impl_->window, nullptr, geometry[0], geometry[1], geometry[2], geometry[3], GLFW_DONT_CARE);
    }
}

bool NativeWindow::is_full_screen() const {
    return glfwGetWindowMonitor(impl_->window) != nullptr;
}

double NativeWindow::refresh_hz() const {
    GLFWmonitor* monitor = monitor_of(impl_->window);
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    return mode != nullptr && mode->refreshRate > 0 ? mode->refreshRate : 0.0;
}

std::uint32_t NativeWindow::display_id() const {
    GLFWmonitor* monitor = monitor_of(impl_->window);
    return monitor != nullptr ? static_cast<std::uint32_t>(glfwGetX11Monitor(monitor)) : 0;
}

bool NativeWindow::present(const platform::gpu::Texture& texture) {
    auto& impl = *impl_;
    const EGLContext context = eglGetCurrentContext();
    if (context == EGL_NO_CONTEXT || eglMakeCurrent(impl.display, impl.surface, impl.surface, context) != EGL_TRUE) {
        return false;
    }
    const auto [width, height] = content_size();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The context was first made current without a surface, which leaves the
    // window framebuffer's draw buffer unset.
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, black);
    glUseProgram(impl.pipeline->gl_name());
    glProgramUniform1i(impl.pipeline->gl_name(), 0, texture.format() == platform::gpu::PixelFormat::rgba16f ? 1 : 0);
    glBindVertexArray(impl.vertex_array);
    glBindTextureUnit(0, texture.gl_name());
    glBindSampler(0, impl.sampler);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    const bool swapped = eglSwapBuffers(impl.display, impl.surface) == EGL_TRUE;
    eglMakeCurrent(impl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    // Software swaps are X requests on the window system's connection; send
    // them now rather than at the next event pump.
    XFlush(glfwGetX11Display());
    return swapped;
}

unsigned long NativeWindow::x11_window() const {
    return glfwGetX11Window(impl_->window);
}

}  // namespace platform::window_system
