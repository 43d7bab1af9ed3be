// Runs browser_shell.mjs (Debian's chromium driven by playwright-core) as a
// test of its own. Skips only when chromium, node or npm is not installed, and
// never under CI, where a missing program means the install step is broken;
// the npm package is installed into the build folder once, from the lock file.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> find_program(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
            const fs::path candidate = fs::path(folder) / name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

// The exit status of the program, run with argv (no shell) in folder.
int run(const std::vector<std::string>& argv, const fs::path& folder) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BrowserShell, ConnectsTakesAndReconnectsInChromium) {
    const auto chromium = find_program({"chromium", "chromium-browser"});
    const auto node = find_program({"node", "nodejs"});
    const auto npm = find_program({"npm"});
    if (!chromium || !node || !npm) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string_view(ci) == "true") {
            FAIL() << "chromium, node or npm is not installed, and CI must run the browser test"
                      " (scripts/install-deps.sh installs them)";
        }
        GTEST_SKIP() << "chromium, node or npm is not installed (scripts/install-deps.sh installs them)";
    }
    const fs::path folder = ORVANE_BROWSER_TEST_DIR;
    if (!fs::exists(folder / "node_modules" / "playwright-core" / "package.json")) {
        ASSERT_EQ(run({npm->string(), "ci", "--no-audit", "--no-fund"}, folder), 0)
            << "npm ci failed in " << folder;
    }
    EXPECT_EQ(run({node->string(), "browser_shell.mjs", ORVANE_ENGINE_BINARY, chromium->string()}, folder), 0);
}

}  // namespace
