#pragma once
// One output window of the engine with its display refresh timer, and the
// list of attached displays. Windows are X11 windows drawn with the engine's
// GPU context; without a display server only the windowless placeholder
// exists. Main (frame-loop) thread only.
#include <chrono>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "metal_engine/metal_device.hpp"

namespace platform::window_system {
class NativeWindow;
class WindowSystem;
}
namespace platform::display_link {
class DisplayLink;
}

namespace metal_engine {

struct ScreenInfo {
    std::size_t index = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool is_main = false;
    std::uint32_t display_id = 0;
    bool operator==(const ScreenInfo&) const = default;
};

struct NamedScreenInfo {
    std::size_t index = 0;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool is_main = false;
    std::uint32_t display_id = 0;
};

// The windows and the display queries take the renderer's window system,
// which outlives every window made with it.
class MetalWindow {
public:
    using WindowSystem = platform::window_system::WindowSystem;

    // A titled window of the given size.
    static common::Result<std::unique_ptr<MetalWindow>> create(WindowSystem& windows, std::shared_ptr<MetalDevice> device,
                                                               const std::string& title, std::uint32_t width,
                                                               std::uint32_t height);
    // A borderless window covering display `display_index` (kept above other
    // windows on a display that is not the main one).
    static common::Result<std::unique_ptr<MetalWindow>> new_fullscreen(WindowSystem& windows,
                                                                       std::shared_ptr<MetalDevice> device,
                                                                       std::size_t display_index);
    // The main display: a titled window of the display's size whose close
    // button hides it and asks the engine to drop it, and which remembers its
    // full-screen choice; any other display: new_fullscreen.
    // `preferences_file` keeps that choice (none: it is not kept).
    static common::Result<std::unique_ptr<MetalWindow>> new_display_output(
        WindowSystem& windows, std::shared_ptr<MetalDevice> device, std::size_t display_index,
        std::optional<std::filesystem::path> preferences_file);
    // Without a display server: a window that shows nothing and has no timer.
    static std::unique_ptr<MetalWindow> new_placeholder(std::shared_ptr<MetalDevice> device,
                                                        std::optional<std::size_t> display_index);
    ~MetalWindow();
    MetalWindow(const MetalWindow&) = delete;
    MetalWindow& operator=(const MetalWindow&) = delete;

    static std::size_t screen_count(WindowSystem& windows);
    static std::vector<ScreenInfo> get_screen_info_with_ids(WindowSystem& windows);
    static std::vector<NamedScreenInfo> get_screen_info_with_names_and_ids(WindowSystem& windows);
    static bool is_screen_available(WindowSystem& windows, std::size_t display_index);
    // "1920x1080 @ 59.9/60fps | 5 layers".
    static std::string format_overlay(std::uint32_t width, std::uint32_t height, double fps, double target_fps,
                                      std::size_t layer_count);

    std::pair<std::uint32_t, std::uint32_t> size() const { return {width_, height_}; }
    std::optional<std::size_t> screen_index() const { return screen_index_; }
    std::uint32_t get_window_display_id() const;
    void set_dummy(bool dummy) { dummy_ = dummy; }
    bool is_dummy() const { return dummy_; }
    bool is_enabled() const { return enabled_; }
    bool is_placeholder() const { return native_ == nullptr; }
    bool is_native_fullscreen() const;
    void set_title(const std::string& title);
    void update_overlay(std::uint32_t width, std::uint32_t height, double fps, double target_fps,
                        std::size_t layer_count);

    void enable();
    void disable();
    // The drawable follows the window's content size; the request counts
    // only for a window that has no content (the placeholder).
    void resize(std::uint32_t width, std::uint32_t height);
    // Draws the texture stretched over the window; a hidden window or a
    // frame that cannot be drawn is skipped and still succeeds.
    common::Result<void> present(const platform::gpu::Texture& texture);
    // Dispatches pending events; true while the window is on screen (see
    // the close-request rules in the .cpp).
    bool process_events();
    std::optional<std::size_t> take_close_request_screen();
    // Blocks until the next refresh tick, at most two refresh periods; false
    // without a timer or when the timer has stopped or stalled.
    bool wait_for_display_refresh();

    // Cursor auto-hide of the main output window in full screen.
    void mark_pointer_activity();
    bool should_auto_hide_cursor(bool visible) const;
    void update_cursor_autohide_state(bool visible);

    // For tests that look at the window from the display server.
    const platform::window_system::NativeWindow* native() const { return native_.get(); }

private:
    explicit MetalWindow(std::shared_ptr<MetalDevice> device);
    common::Result<void> setup_display_link();
    void hide_cursor_if_needed();
    void show_cursor_if_needed();

    std::shared_ptr<MetalDevice> device_;
    WindowSystem* window_system_ = nullptr;  // none for the placeholder
    std::unique_ptr<platform::window_system::NativeWindow> native_;
    std::unique_ptr<platform::display_link::DisplayLink> display_link_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::optional<std::filesystem::path> preferences_file_;
    std::optional<std::size_t> screen_index_;
    std::chrono::steady_clock::time_point last_pointer_activity_ = std::chrono::steady_clock::now();
    bool enabled_ = true;
    bool dummy_ = false;
    bool close_requested_ = false;
    bool is_main_display_output_ = false;
    bool native_fullscreen_ = false;
    bool cursor_hidden_ = false;
};

}  // namespace metal_engine
