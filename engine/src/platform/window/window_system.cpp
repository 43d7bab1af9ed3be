#include "platform/window/window_system.hpp"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <cstdlib>

#include "common/logging.hpp"

namespace platform::window_system {
namespace {

void on_glfw_error(int code, const char* description) {
    if (common::should_emit_throttled_log("window.glfw_error", std::chrono::seconds(5))) {
        common::log_warn("[MetalWindow] GLFW error " + std::to_string(code) + ": " +
                         (description != nullptr ? description : ""));
    }
}

}  // namespace

bool WindowSystem::available() {
    if (tried_) return ok_;
    tried_ = true;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        reason_ = "no display server (DISPLAY is not set)";
        return false;
    }
    glfwSetErrorCallback(on_glfw_error);
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
    glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
#endif
    if (glfwInit() != GLFW_TRUE) {
        reason_ = "cannot connect to the display server";
        return false;
    }
    // GLFW's own exit hook would close the display while the engine's
    // windows still hold surfaces on it; the windows terminate nothing.
    ok_ = true;
    return true;
}

std::string WindowSystem::unavailable_reason() {
    available();
    return reason_;
}

void* WindowSystem::native_display() {
    return available() ? static_cast<void*>(glfwGetX11Display()) : nullptr;
}

std::vector<MonitorInfo> WindowSystem::monitors() {
    std::vector<MonitorInfo> out;
    if (!available()) return out;
    int count = 0;
    GLFWmonitor** list = glfwGetMonitors(&count);
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    std::vector<GLFWmonitor*> ordered;
    if (primary != nullptr) ordered.push_back(primary);
    for (int i = 0; i < count; ++i) {
        if (list[i] != primary) ordered.push_back(list[i]);
    }
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        GLFWmonitor* monitor = ordered[i];
        MonitorInfo info;
        info.index = i;
        const char* name = glfwGetMonitorName(monitor);
        info.name = name != nullptr && *name != '\0' ? name : "Display " + std::to_string(i + 1);
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            info.width = static_cast<std::uint32_t>(std::max(mode->width, 0));
            info.height = static_cast<std::uint32_t>(std::max(mode->height, 0));
            info.refresh_hz = mode->refreshRate > 0 ? mode->refreshRate : 0.0;
        }
        info.is_main = monitor == primary;
        info.display_id = static_cast<std::uint32_t>(glfwGetX11Monitor(monitor));
        glfwGetMonitorPos(monitor, &info.x, &info.y);
        out.push_back(std::move(info));
    }
    return out;
}

void WindowSystem::poll_events() {
    if (available()) glfwPollEvents();
}

}  // namespace platform::window_system
