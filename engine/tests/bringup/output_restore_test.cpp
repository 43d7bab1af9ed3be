#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <spawn.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine_process.hpp"
#include "settings/app_settings.hpp"
#include "support/wait_until.hpp"

// Saved display outputs come back once the loop renders steadily, and the
// operator closing such a window disables the output for good: the real
// engine on a private X server (skipped without Xvfb).

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PrivateXServer {
public:
    PrivateXServer() {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string xvfb;
        for (const char* candidate : candidates) {
            if (::access(candidate, X_OK) == 0) xvfb = candidate;
        }
        if (xvfb.empty()) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string fd_text = std::to_string(fds[1]);
        std::vector<std::string> args{xvfb, "-displayfd", fd_text, "-screen", "0", "1280x720x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const bool spawned = ::posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (spawned && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// What a window manager's close does to every window on the screen.
int unmap_viewable_windows(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return 0;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int unmapped = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int index = 0; index < count; ++index) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[index], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                XUnmapWindow(display, children[index]);
                ++unmapped;
            }
        }
        XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return unmapped;
}

// The titles of the top-level windows on the screen.
std::vector<std::string> window_titles(const std::string& display_name) {
    std::vector<std::string> titles;
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return titles;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int index = 0; index < count; ++index) {
            char* name = nullptr;
            if (XFetchName(display, children[index], &name) != 0 && name != nullptr) {
                titles.emplace_back(name);
                XFree(name);
            }
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return titles;
}

settings::OutputConfig display_output(std::string id, std::string device_id) {
    settings::OutputConfig output;
    output.id = std::move(id);
    output.output_type = settings::OutputType::Display;
    output.device_id = std::move(device_id);
    output.enabled = true;
    return output;
}

TEST(OutputRestore, SavedDisplayOutputReturnsAndClosingItsWindowDisablesIt) {
    PrivateXServer server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
    TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    settings::AppSettings document;
    document.composition = {60.0, 640, 360};
    document.screen_compositions.clear();
    document.outputs = {settings::ScreenOutputSettings{"main", {display_output("stage", "0")}}};
    ASSERT_TRUE(document.save(home, settings::SettingsLog::standard()).has_value());

    const std::uint16_t control_port = free_loopback_port();
    EngineProcess engine(dir.path(), {"--socket=127.0.0.1:" + std::to_string(control_port)},
                         {{"HOME", home.string()},
                          {"DISPLAY", server.display()},
                          {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                          {"OV_WEB_HOST", "127.0.0.1"},
                          {"OV_WEB_PORT", std::to_string(free_loopback_port())}});
    ASSERT_TRUE(engine.await_stdout("[Output Manager] Render loop stable, restoring 1 saved output(s)...", 30s))
        << engine.out();
    ASSERT_TRUE(engine.await_stdout("[Output Manager] \u2713 All saved outputs restored", 10s)) << engine.out();
    EXPECT_NE(engine.out().find("[Output Manager] \u2713 Created display window for output stage on screen 0"),
              std::string::npos);
    EXPECT_NE(engine.out().find("[Output Manager] \u2713 Restored output: stage (0)"), std::string::npos);

    // Once a second the measured rate is shown in the window's title, beside
    // the composition size, the target rate and the layer count.
    std::vector<std::string> titles;
    EXPECT_TRUE(support::wait_until(
        [&] {
            titles = window_titles(server.display());
            return std::any_of(titles.begin(), titles.end(), [](const std::string& title) {
                return title.starts_with("640x360 @ ") && title.ends_with("/60fps | 0 layers");
            });
        },
        10s, 20ms))
        << ::testing::PrintToString(titles);

    ASSERT_GT(unmap_viewable_windows(server.display()), 0);
    ASSERT_TRUE(engine.await_stdout("[Engine] User closed display output window(s); disabled output(s): [\"stage\"]",
                                    10s))
        << engine.out();
    // The settings writer saves on its own thread after the line is logged.
    const auto disabled_on_disk = [&] {
        const auto on_disk = settings::AppSettings::load(home, settings::SettingsLog::standard());
        return on_disk && on_disk->outputs.size() == 1 && on_disk->outputs[0].outputs.size() == 1 &&
               !on_disk->outputs[0].outputs[0].enabled;
    };
    (void)support::wait_until(disabled_on_disk, 10s, 10ms);
    const auto saved = settings::AppSettings::load(home, settings::SettingsLog::standard());
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->outputs.size(), 1u);
    ASSERT_EQ(saved->outputs[0].outputs.size(), 1u);
    EXPECT_FALSE(saved->outputs[0].outputs[0].enabled);

    engine.send(SIGTERM);
    EXPECT_EQ(engine.wait_exit(15s), 0);
}

}  // namespace
