// Output windows on a private X server (Xvfb), started by the fixture on a
// display number the server picks itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/env.hpp"
#include "support/process_probe.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_state.hpp"
#include "metal_engine/window/fullscreen_prefs.hpp"
#include "metal_engine/window/metal_window.hpp"
#include "platform/window/native_window.hpp"

// Last: Xlib defines macros (None, Status, …) that clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace metal_engine {
namespace {

constexpr std::int64_t kWallClockUnixMs = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC

std::optional<std::string> find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const auto candidate = std::filesystem::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

class OutputWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto xvfb = find_on_path("Xvfb");
        if (!xvfb) {
            skip_reason_ = "Xvfb is not installed";
            return;
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string fd_text = std::to_string(fds[1]);
        std::vector<std::string> args{*xvfb, "-displayfd", fd_text, "-screen", "0", "1280x720x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&server_, xvfb->c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        config_home_ = std::filesystem::temp_directory_path() / ("ov-windows-" + std::to_string(::getpid()));
        std::filesystem::create_directories(config_home_);
        ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
        RendererSwitches switches;
        switches.window_preferences_file =
            window::preferences_path(common::env_value("XDG_CONFIG_HOME"), common::env_value("HOME"));
        auto created = MetalEngine::create(64, 36, std::chrono::steady_clock::now(), switches);
        ASSERT_TRUE(created) << created.error();
        engine_ = std::move(*created);
    }
    static void TearDownTestSuite() {
        engine_.reset();
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        std::filesystem::remove_all(config_home_);
    }
    void SetUp() override {
        if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
        ASSERT_TRUE(engine_);
    }
    void TearDown() override {
        if (engine_) render_state(*engine_).windows.clear();
    }
    static MetalEngine& engine() { return *engine_; }
    static RenderState& state() { return render_state(*engine_); }

    static std::unique_ptr<MetalEngine> engine_;
    static pid_t server_;
    static std::string skip_reason_;
    static std::filesystem::path config_home_;
};
std::unique_ptr<MetalEngine> OutputWindows::engine_;
pid_t OutputWindows::server_ = 0;
std::string OutputWindows::skip_reason_;
std::filesystem::path OutputWindows::config_home_;

// The window's pixel at (x, y) as the X server has it, RGB.
std::array<int, 3> screen_pixel(unsigned long window, int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    EXPECT_NE(display, nullptr);
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    std::array<int, 3> rgb{-1, -1, -1};
    if (image != nullptr) {
        const unsigned long pixel = XGetPixel(image, 0, 0);
        rgb = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
               static_cast<int>(pixel & 0xFF)};
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return rgb;
}

Layer solid(std::string id, Rgba color, float y, float scale_y) {
    Layer layer;
    layer.id = std::move(id);
    layer.source = sources::Solid{color};
    layer.y = y;
    layer.scale_y = scale_y;
    return layer;
}

TEST_F(OutputWindows, WindowShowsTheCompositionTheRightWayUp) {
    ASSERT_TRUE(engine().create_window("Output", 1280, 720));
    ASSERT_EQ(state().windows.size(), 1u);
    auto& window = *state().windows.front();
    EXPECT_EQ(window.size(), std::pair(1280u, 720u));
    EXPECT_FALSE(window.screen_index());

    // Red in the top half, blue in the bottom half (positive y moves down).
    engine().set_layers_dual({solid("top", {1, 0, 0, 1}, -0.5f, 0.5f), solid("bottom", {0, 0, 1, 1}, 0.5f, 0.5f)}, {});
    ASSERT_TRUE(engine().render_frame(engine().start_instant(), kWallClockUnixMs));
    const auto composition = engine().get_composite_texture();
    // Row 0 of the composition is its top: red there (BGRA bytes).
    const auto bytes = composition->read_pixels();
    ASSERT_EQ(bytes[2], 255);
    ASSERT_EQ(bytes[0], 0);
    ASSERT_TRUE(engine().present_to_windows_with_manager(*composition, nullptr));
    engine().metal_device().device().finish();
    const unsigned long x_window = window.native()->x11_window();
    EXPECT_EQ(screen_pixel(x_window, 640, 100), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(screen_pixel(x_window, 640, 620), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(OutputWindows, RefreshTicksPaceTheWaitAndTheWindowClosesCleanly) {
    ASSERT_TRUE(engine().create_window("Ticks", 320, 180));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine().wait_for_display_refresh());

    std::string text;
    {
        LogCapture log;
        state().windows.clear();
        text = log.text();
    }
    const std::vector<std::string> in_order{
        "[MetalWindow] Dropping window (screen_index: None)", "[MetalWindow] Drained frame signals",
        "[CVDisplayLink] Stopping display link...",         "[CVDisplayLink] ✓ Stopped successfully",
        "[CVDisplayLink] Releasing display link...",        "[CVDisplayLink] ✓ Released",
        "[MetalWindow] Closing NSWindow...",                "[MetalWindow] ✓ NSWindow closed",
        "[MetalWindow] ✓ Window dropped successfully"};
    std::size_t at = 0;
    for (const auto& line : in_order) {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
    }
    EXPECT_FALSE(engine().wait_for_display_refresh()) << "no window left to wait on";
}

TEST_F(OutputWindows, DisplaysAreListedAndMissingIndexesRefused) {
    const auto screens = MetalWindow::get_screen_info_with_ids(engine().window_system());
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].index, 0u);
    EXPECT_TRUE(screens[0].is_main);
    EXPECT_EQ(std::pair(screens[0].width, screens[0].height), std::pair(1280u, 720u));
    EXPECT_TRUE(MetalWindow::is_screen_available(engine().window_system(), 0));
    EXPECT_FALSE(MetalWindow::is_screen_available(engine().window_system(), 1));
    EXPECT_EQ(engine().create_display_output_window(2).error(),
              "Display index 2 is not available (1 display(s) connected)");
    EXPECT_EQ(MetalWindow::new_fullscreen(engine().window_system(), engine().shared_device(), 2).error(),
              "Display index 2 is not available (1 display(s) connected)");
    EXPECT_TRUE(state().windows.empty());
}

TEST_F(OutputWindows, MainDisplayOutputRemembersFullScreenAndReportsACloseOnce) {
    ASSERT_TRUE(engine().ensure_dummy_window());
    ASSERT_TRUE(engine().create_display_output_window(0));
    EXPECT_TRUE(engine().has_window_for_screen(0));
    EXPECT_EQ(window::load_main_display_fullscreen_pref(window::preferences_path(config_home_.string(), std::nullopt), 0), false);
    // The dummy never paces the loop while a display window exists.
    EXPECT_TRUE(engine().wait_for_display_refresh());

    // The window manager's close: the window leaves the screen.
    auto& output = *state().windows.back();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XUnmapWindow(display, output.native()->x11_window());
    XSync(display, False);
    XCloseDisplay(display);

    EXPECT_TRUE(engine().process_events());
    EXPECT_EQ(engine().consume_closed_output_screens(), std::vector<std::size_t>{0});
    EXPECT_TRUE(engine().consume_closed_output_screens().empty());
    ASSERT_EQ(state().windows.size(), 1u);
    EXPECT_TRUE(state().windows.front()->is_dummy());
}

TEST_F(OutputWindows, DisplayOutputsDecideWhatEachWindowShows) {
    ASSERT_TRUE(engine().create_display_output_window(0));
    auto& window = *state().windows.back();
    const auto composition = engine().get_composite_texture();
    DisplayPictureFn nothing_bound = [](const platform::gpu::Texture&, std::size_t, std::uint32_t, std::uint32_t)
        -> common::Result<std::optional<platform::gpu::TexturePtr>> { return std::optional<platform::gpu::TexturePtr>{}; };
    ASSERT_TRUE(engine().present_to_windows_with_manager(*composition, &nothing_bound));
    EXPECT_FALSE(window.is_enabled());
    DisplayPictureFn failing = [](const platform::gpu::Texture&, std::size_t, std::uint32_t, std::uint32_t)
        -> common::Result<std::optional<platform::gpu::TexturePtr>> { return common::fail("canvas broke"); };
    ASSERT_TRUE(engine().present_to_windows_with_manager(*composition, &failing));
    EXPECT_TRUE(window.is_enabled()) << "a failing display output shows the composition instead";
}

TEST(OutputWindowOverlay, StatusLineFormatsRates) {
    EXPECT_EQ(MetalWindow::format_overlay(1920, 1080, 59.94, 60.0, 5), "1920x1080 @ 59.9/60fps | 5 layers");
    EXPECT_EQ(MetalWindow::format_overlay(1280, 720, 29.97, 30.0, 0), "1280x720 @ 30.0/30fps | 0 layers");
}

}  // namespace
}  // namespace metal_engine
