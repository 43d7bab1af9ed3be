// The engine's list of output windows: the placeholder, display windows,
// showing and hiding per display, events, closes, presenting and the refresh wait.
#include "common/logging.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_state.hpp"
#include "metal_engine/window/metal_window.hpp"
#include "platform/window/window_system.hpp"

namespace metal_engine {
namespace {

bool belongs_to(const MetalWindow& window, std::size_t display_index) {
    return !window.is_dummy() && window.screen_index() == display_index;
}

// Shows or hides every window of the display; none is only worth a warning.
void show_windows_of_screen(std::vector<std::unique_ptr<MetalWindow>>& windows, std::size_t display_index, bool show) {
    const std::string screen = std::to_string(display_index);
    common::log_info(std::string("[MetalEngine] ") + (show ? "Enabling" : "Disabling") + " window(s) for screen " +
                     screen + "...");
    std::uint32_t count = 0;
    for (auto& window : windows) {
        if (!belongs_to(*window, display_index)) continue;
        if (show) {
            window->enable();
        } else {
            window->disable();
        }
        ++count;
    }
    if (count == 0) {
        common::log_warn("[MetalEngine] No windows found for screen " + screen);
        return;
    }
    common::log_info(std::string("[MetalEngine] ✓ ") + (show ? "Enabled " : "Disabled ") + std::to_string(count) +
                     " window(s) for screen " + screen);
}

}  // namespace

common::Result<void> MetalEngine::create_window(const std::string& title, std::uint32_t width, std::uint32_t height) {
    auto window = MetalWindow::create(state_->window_system, state_->device, title, width, height);
    if (!window) return common::fail(window.error());
    state_->windows.push_back(std::move(*window));
    return {};
}

common::Result<void> MetalEngine::create_display_output_window(std::size_t display_index) {
    auto window = MetalWindow::new_display_output(state_->window_system, state_->device, display_index,
                                                  state_->window_preferences_file);
    if (!window) return common::fail(window.error());
    state_->windows.push_back(std::move(*window));
    return {};
}

common::Result<void> MetalEngine::ensure_dummy_window() {
    bool found = false;
    for (auto& window : state_->windows) {
        if (!window->is_dummy()) continue;
        found = true;
        window->disable();
        common::log_info("[MetalEngine] ✓ Ensured main display window is transparent (dummy mode for AVPlayer)");
    }
    if (found) return {};
    common::log_info("[MetalEngine] Creating transparent dummy window on main display for AVPlayer");
    std::unique_ptr<MetalWindow> dummy;
    if (state_->window_system.available()) {
        auto created = MetalWindow::new_fullscreen(state_->window_system, state_->device, 0);
        if (!created) return common::fail(created.error());
        dummy = std::move(*created);
    } else {
        // Headless: the engine runs on and paces itself without a display.
        common::log_warn("[MetalEngine] Output windows are unavailable (" + state_->window_system.unavailable_reason() +
                         "); using a windowless placeholder");
        dummy = MetalWindow::new_placeholder(state_->device, 0);
    }
    dummy->set_dummy(true);
    state_->windows.push_back(std::move(dummy));
    state_->windows.back()->disable();
    common::log_info("[MetalEngine] ✓ Created transparent dummy window (invisible, but AVPlayer can render)");
    return {};
}

common::Result<void> MetalEngine::enable_window_for_screen(std::size_t display_index) {
    show_windows_of_screen(state_->windows, display_index, true);
    return {};
}

common::Result<void> MetalEngine::disable_window_for_screen(std::size_t display_index) {
    show_windows_of_screen(state_->windows, display_index, false);
    return {};
}

bool MetalEngine::has_window_for_screen(std::size_t display_index) const {
    return std::any_of(state_->windows.begin(), state_->windows.end(),
                       [&](const auto& window) { return belongs_to(*window, display_index); });
}

bool MetalEngine::process_events() {
    for (auto& window : state_->windows) {
        if (!window->process_events()) return false;
    }
    return true;
}

std::vector<std::size_t> MetalEngine::consume_closed_output_screens() {
    std::vector<std::size_t> closed;
    std::vector<std::unique_ptr<MetalWindow>> kept;
    for (auto& window : state_->windows) {
        if (const auto screen = window->take_close_request_screen()) {
            closed.push_back(*screen);
            window.reset();
        } else {
            kept.push_back(std::move(window));
        }
    }
    state_->windows = std::move(kept);
    return closed;
}

void MetalEngine::update_overlay(double fps, double target_fps) {
    const std::size_t layer_count = state_->pgm_layers.size() + state_->pvw_layers.size();
    for (auto& window : state_->windows) {
        window->update_overlay(state_->composition_width, state_->composition_height, fps, target_fps, layer_count);
    }
}

common::Result<void> MetalEngine::present_to_windows_with_manager(const platform::gpu::Texture& composition,
                                                                  const DisplayPictureFn* display_picture) {
    for (auto& window : state_->windows) {
        if (window->is_dummy()) continue;
        const auto screen = window->screen_index();
        if (display_picture == nullptr || !*display_picture || !screen) {
            (void)window->present(composition);
            continue;
        }
        if (!MetalWindow::is_screen_available(state_->window_system, *screen)) {
            window->disable();
            continue;
        }
        const auto [width, height] = window->size();
        auto picture = (*display_picture)(composition, *screen, width, height);
        if (!picture) {
            common::log_warn("[Display Output] Error processing texture for screen " + std::to_string(*screen) + ": " +
                             picture.error());
            window->enable();
            (void)window->present(composition);
        } else if (*picture && **picture) {
            window->enable();
            (void)window->present(***picture);
        } else {
            window->disable();
        }
    }
    return {};
}

bool MetalEngine::wait_for_display_refresh() {
    if (state_->windows.empty()) return false;
    MetalWindow* chosen = nullptr;
    for (auto& window : state_->windows) {
        if (!window->is_dummy() && window->is_enabled()) {
            chosen = window.get();
            break;
        }
    }
    if (chosen == nullptr) {
        for (auto& window : state_->windows) {
            if (!window->is_dummy()) {
                chosen = window.get();
                break;
            }
        }
    }
    if (chosen == nullptr) chosen = state_->windows.front().get();
    return chosen->wait_for_display_refresh();
}

}  // namespace metal_engine
