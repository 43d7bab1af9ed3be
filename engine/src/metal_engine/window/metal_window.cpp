#include "metal_engine/window/metal_window.hpp"

#include <cstdio>

#include "common/logging.hpp"
#include "metal_engine/window/fullscreen_prefs.hpp"
#include "platform/display_link/display_link.hpp"
#include "platform/window/native_window.hpp"
#include "platform/window/window_system.hpp"

namespace metal_engine {
namespace {

constexpr auto kCursorAutoHideDelay = std::chrono::milliseconds(1500);

std::string optional_index_text(std::optional<std::size_t> index) {
    return index ? "Some(" + std::to_string(*index) + ")" : std::string("None");
}

std::string not_available_text(std::size_t display_index, std::size_t count) {
    return "Display index " + std::to_string(display_index) + " is not available (" + std::to_string(count) +
           " display(s) connected)";
}

}  // namespace

MetalWindow::MetalWindow(std::shared_ptr<MetalDevice> device) : device_(std::move(device)) {}

std::size_t MetalWindow::screen_count(WindowSystem& windows) {
    return windows.monitors().size();
}

std::vector<ScreenInfo> MetalWindow::get_screen_info_with_ids(WindowSystem& windows) {
    std::vector<ScreenInfo> screens;
    for (const auto& monitor : windows.monitors()) {
        screens.push_back({monitor.index, monitor.width, monitor.height, monitor.is_main, monitor.display_id});
    }
    return screens;
}

std::vector<NamedScreenInfo> MetalWindow::get_screen_info_with_names_and_ids(WindowSystem& windows) {
    std::vector<NamedScreenInfo> screens;
    for (const auto& monitor : windows.monitors()) {
        screens.push_back(
            {monitor.index, monitor.name, monitor.width, monitor.height, monitor.is_main, monitor.display_id});
    }
    return screens;
}

bool MetalWindow::is_screen_available(WindowSystem& windows, std::size_t display_index) {
    return display_index < screen_count(windows);
}

std::string MetalWindow::format_overlay(std::uint32_t width, std::uint32_t height, double fps, double target_fps,
                                        std::size_t layer_count) {
    char rates[64];
    std::snprintf(rates, sizeof rates, "%.1f/%.0f", fps, target_fps);
    std::string title = std::to_string(width);
    title.append("x").append(std::to_string(height)).append(" @ ").append(rates).append("fps | ");
    title.append(std::to_string(layer_count)).append(" layers");
    return title;
}

common::Result<std::unique_ptr<MetalWindow>> MetalWindow::create(WindowSystem& windows,
                                                                 std::shared_ptr<MetalDevice> device,
                                                                 const std::string& title, std::uint32_t width,
                                                                 std::uint32_t height) {
    platform::window_system::WindowOptions options;
    options.title = title;
    options.width = width;
    options.height = height;
    auto native = platform::window_system::NativeWindow::create(windows, options);
    if (!native) return common::fail(native.error());
    std::unique_ptr<MetalWindow> window(new MetalWindow(std::move(device)));
    window->window_system_ = &windows;
    window->native_ = std::move(*native);
    window->native_->show();
    std::tie(window->width_, window->height_) = window->native_->content_size();
    if (auto timer = window->setup_display_link(); !timer) return common::fail(timer.error());
    return window;
}

common::Result<std::unique_ptr<MetalWindow>> MetalWindow::new_fullscreen(WindowSystem& windows,
                                                                         std::shared_ptr<MetalDevice> device,
                                                                         std::size_t display_index) {
    const auto monitors = windows.monitors();
    if (monitors.empty()) return common::fail("No screens available");
    if (display_index >= monitors.size()) return common::fail(not_available_text(display_index, monitors.size()));
    const auto& monitor = monitors[display_index];
    platform::window_system::WindowOptions options;
    options.width = monitor.width;
    options.height = monitor.height;
    options.decorated = false;
    options.floating = !monitor.is_main;
    options.position = std::pair{monitor.x, monitor.y};
    auto native = platform::window_system::NativeWindow::create(windows, options);
    if (!native) return common::fail(native.error());
    std::unique_ptr<MetalWindow> window(new MetalWindow(std::move(device)));
    window->window_system_ = &windows;
    window->native_ = std::move(*native);
    window->native_->show();
    window->width_ = monitor.width;
    window->height_ = monitor.height;
    window->screen_index_ = display_index;
    if (auto timer = window->setup_display_link(); !timer) return common::fail(timer.error());
    return window;
}

common::Result<std::unique_ptr<MetalWindow>> MetalWindow::new_display_output(
    WindowSystem& windows, std::shared_ptr<MetalDevice> device, std::size_t display_index,
    std::optional<std::filesystem::path> preferences_file) {
    const auto screens = get_screen_info_with_ids(windows);
    if (display_index >= screens.size()) return common::fail(not_available_text(display_index, screens.size()));
    const auto& screen = screens[display_index];
    if (!screen.is_main) return new_fullscreen(windows, std::move(device), display_index);
    auto created = create(windows, std::move(device), "Orvane Output", screen.width, screen.height);
    if (!created) return created;
    auto& window = **created;
    window.is_main_display_output_ = true;
    window.preferences_file_ = std::move(preferences_file);
    if (window::load_main_display_fullscreen_pref(window.preferences_file_, display_index).value_or(false)) {
        window.native_->set_full_screen(true);
    }
    const auto [content_width, content_height] = window.native_->content_size();
    window.resize(content_width, content_height);
    window.native_fullscreen_ = window.is_native_fullscreen();
    window::save_main_display_fullscreen_pref(window.preferences_file_, display_index, window.native_fullscreen_);
    window.screen_index_ = display_index;
    return created;
}

std::unique_ptr<MetalWindow> MetalWindow::new_placeholder(std::shared_ptr<MetalDevice> device,
                                                          std::optional<std::size_t> display_index) {
    std::unique_ptr<MetalWindow> window(new MetalWindow(std::move(device)));
    window->screen_index_ = display_index;
    window->width_ = 1;
    window->height_ = 1;
    return window;
}

common::Result<void> MetalWindow::setup_display_link() {
    const std::uint32_t display_id = get_window_display_id();
    auto link = platform::display_link::DisplayLink::start(native_->refresh_hz(), "ov-displaylink");
    if (!link) return common::fail(link.error());
    display_link_ = std::move(*link);
    common::log_info("[CVDisplayLink] Created and started for display ID: " + std::to_string(display_id));
    return {};
}

MetalWindow::~MetalWindow() {
    common::log_info("[MetalWindow] Dropping window (screen_index: " + optional_index_text(screen_index_) + ")");
    show_cursor_if_needed();
    if (is_main_display_output_ && native_) {
        native_fullscreen_ = is_native_fullscreen();
        if (screen_index_) window::save_main_display_fullscreen_pref(preferences_file_, *screen_index_, native_fullscreen_);
    }
    if (display_link_) {
        while (display_link_->try_take()) {
        }
        common::log_info("[MetalWindow] Drained frame signals");
        common::log_info("[CVDisplayLink] Stopping display link...");
        display_link_->stop();
        common::log_info("[CVDisplayLink] ✓ Stopped successfully");
        common::log_info("[CVDisplayLink] Releasing display link...");
        display_link_.reset();
        common::log_info("[CVDisplayLink] ✓ Released");
    }
    if (native_) {
        common::log_info("[MetalWindow] Closing NSWindow...");
        native_.reset();
        common::log_info("[MetalWindow] ✓ NSWindow closed");
    }
    common::log_info("[MetalWindow] ✓ Window dropped successfully");
}

std::uint32_t MetalWindow::get_window_display_id() const {
    if (native_) {
        if (const std::uint32_t id = native_->display_id(); id != 0) return id;
    }
    if (window_system_ == nullptr) return 0;  // the placeholder: no display server
    for (const auto& screen : get_screen_info_with_ids(*window_system_)) {
        if (screen.is_main) return screen.display_id;
    }
    return 0;
}

bool MetalWindow::is_native_fullscreen() const {
    return native_ && native_->is_full_screen();
}

void MetalWindow::set_title(const std::string& title) {
    if (native_) native_->set_title(title);
}

void MetalWindow::update_overlay(std::uint32_t width, std::uint32_t height, double fps, double target_fps,
                                 std::size_t layer_count) {
    set_title(format_overlay(width, height, fps, target_fps, layer_count));
}

void MetalWindow::enable() {
    if (enabled_) return;
    common::log_info("[MetalWindow] Enabling window (screen_index: " + optional_index_text(screen_index_) + ")");
    enabled_ = true;
    mark_pointer_activity();
    if (native_) native_->show();
}

void MetalWindow::disable() {
    if (!enabled_) return;
    common::log_info("[MetalWindow] Disabling window (screen_index: " + optional_index_text(screen_index_) + ")");
    enabled_ = false;
    show_cursor_if_needed();
    if (native_) native_->hide();
}

void MetalWindow::resize(std::uint32_t width, std::uint32_t height) {
    width_ = width;
    height_ = height;
    if (native_) std::tie(width_, height_) = native_->content_size();
}

common::Result<void> MetalWindow::present(const platform::gpu::Texture& texture) {
    if (!enabled_ || !native_ || !native_->visible()) return {};
    std::tie(width_, height_) = native_->content_size();
    native_->present(texture);
    return {};
}

bool MetalWindow::process_events() {
    if (window_system_ != nullptr) window_system_->poll_events();
    if (native_ && native_->take_pointer_activity()) mark_pointer_activity();
    if (native_ && native_->take_close_request() && !is_main_display_output_) {
        // A plain window's close button closes it for good.
        enabled_ = false;
    }
    if (is_main_display_output_) {
        const bool full_screen = is_native_fullscreen();
        if (full_screen != native_fullscreen_) {
            native_fullscreen_ = full_screen;
            if (screen_index_) window::save_main_display_fullscreen_pref(preferences_file_, *screen_index_, full_screen);
            common::log_info(std::string("[MetalWindow] Main display output fullscreen state changed: ") +
                             (full_screen ? "true" : "false"));
        }
    }
    const bool visible = native_ && native_->visible();
    update_cursor_autohide_state(visible);
    if (visible) return true;
    if (!screen_index_) return false;
    if (dummy_) return true;
    if (enabled_) {
        // Shown by the engine but gone from the screen: the user closed it.
        close_requested_ = true;
        enabled_ = false;
        return true;
    }
    return false;
}

std::optional<std::size_t> MetalWindow::take_close_request_screen() {
    if (!std::exchange(close_requested_, false) || dummy_) return std::nullopt;
    return screen_index_;
}

bool MetalWindow::wait_for_display_refresh() {
    if (!display_link_) return false;
    return display_link_->wait() == platform::display_link::WaitResult::tick;
}

void MetalWindow::mark_pointer_activity() {
    last_pointer_activity_ = std::chrono::steady_clock::now();
    show_cursor_if_needed();
}

bool MetalWindow::should_auto_hide_cursor(bool visible) const {
    return is_main_display_output_ && visible && is_native_fullscreen() && native_ && native_->focused();
}

void MetalWindow::update_cursor_autohide_state(bool visible) {
    if (should_auto_hide_cursor(visible)) {
        if (std::chrono::steady_clock::now() - last_pointer_activity_ >= kCursorAutoHideDelay) hide_cursor_if_needed();
    } else {
        show_cursor_if_needed();
        last_pointer_activity_ = std::chrono::steady_clock::now();
    }
}

void MetalWindow::hide_cursor_if_needed() {
    if (cursor_hidden_ || !native_) return;
    native_->set_cursor_hidden(true);
    cursor_hidden_ = true;
}

void MetalWindow::show_cursor_if_needed() {
    if (!cursor_hidden_ || !native_) return;
    native_->set_cursor_hidden(false);
    cursor_hidden_ = false;
}

}  // namespace metal_engine
