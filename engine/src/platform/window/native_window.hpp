#pragma once
// One output window on X11: a GLFW window without a GL context of its own,
// drawn through an EGL window surface with the engine's context (which must
// be current on this thread and live on the window system's native_display()).
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/result.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/window/window_system.hpp"

namespace platform::window_system {

struct WindowOptions {
    std::string title;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool decorated = true;
    // Kept above normal windows (the "status" level of secondary displays).
    bool floating = false;
    // Placed at this position of the virtual screen (else left to the window manager).
    std::optional<std::pair<int, int>> position;
};

class NativeWindow {
public:
    // Fails with the step and cause when the window or its surface cannot be made.
    static common::Result<std::unique_ptr<NativeWindow>> create(WindowSystem& windows, const WindowOptions& options);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    void show();
    void hide();
    bool visible() const;
    // The user asked to close the window (close button or window manager);
    // cleared on read.
    bool take_close_request();
    // Mouse moves, clicks, drags or scrolls seen since the last call.
    bool take_pointer_activity();
    std::pair<std::uint32_t, std::uint32_t> content_size() const;
    void set_size(std::uint32_t width, std::uint32_t height);
    void set_title(const std::string& title);
    void set_cursor_hidden(bool hidden);
    bool focused() const;
    // Full screen on the monitor the window stands on, or back to a window.
    void set_full_screen(bool full_screen);
    bool is_full_screen() const;
    // The refresh rate of the monitor the window stands on (0 when unknown).
    double refresh_hz() const;
    std::uint32_t display_id() const;
    // Draws the texture stretched over the whole window (row 0 at the top;
    // 16-bit float pictures tone-mapped to SDR) and swaps. Skips silently
    // (false) when the surface cannot be drawn.
    bool present(const platform::gpu::Texture& texture);

    // Native handles, for tests that read the window back from the server.
    unsigned long x11_window() const;

    struct Impl;  // internal

private:
    NativeWindow() = default;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::window_system
