#pragma once
// The display server as the engine sees it: GLFW on X11, started on first
// use from the main thread. Without a display server (headless) every
// answer says so and no window can be made.
//
// GLFW itself is process-wide and is never terminated: its exit hook would
// close the display while the engine's windows still hold surfaces on it.
// Each WindowSystem asks for it once (GLFW answers at once when it already
// runs) and keeps its own answer, so an engine made after DISPLAY changed
// sees the change.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::window_system {

struct MonitorInfo {
    std::size_t index = 0;
    std::string name;
    std::uint32_t width = 0;   // the current mode, in pixels
    std::uint32_t height = 0;
    bool is_main = false;
    std::uint32_t display_id = 0;  // the XRandR output id: stable while connected
    double refresh_hz = 0.0;       // 0 when the display reports none
    int x = 0;                     // position on the virtual screen
    int y = 0;
};

// Main (frame-loop) thread only; made by the renderer, which hands it to its
// windows.
class WindowSystem {
public:
    // Starts GLFW when a display server is reachable.
    bool available();
    // Why windows are unavailable ("" when they are available).
    std::string unavailable_reason();
    // The X11 Display of the window system (null when unavailable), for the
    // GPU device to share: window surfaces must live on the context's display.
    void* native_display();

    // The primary monitor first, then the others in the server's order.
    std::vector<MonitorInfo> monitors();

    // Dispatches every pending event without waiting.
    void poll_events();

private:
    bool tried_ = false;
    bool ok_ = false;
    std::string reason_;
};

}  // namespace platform::window_system
