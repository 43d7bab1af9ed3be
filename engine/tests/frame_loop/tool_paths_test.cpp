#include "frame_loop/tool_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/startup_switches.hpp"
#include "support/scoped_env.hpp"

namespace {

constexpr std::array<const char*, 3> ffmpeg_variables{"ORVANE_FFMPEG_PATH", "OV_FFMPEG_PATH", "FFMPEG_PATH"};

// The overrides as the start-up reads them from the environment.
std::vector<std::string> ffmpeg_overrides() { return engine::read_startup_switches().ffmpeg_path_overrides; }

std::vector<std::string> system_candidates(const std::string& tool) {
    std::vector<std::string> list;
    for (const char* folder :
         {"/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        list.push_back(std::string(folder) + "/" + tool);
    }
    return list;
}

class ToolPaths : public testing::Test {
protected:
    ScopedEnv env_{"ORVANE_FFMPEG_PATH", "OV_FFMPEG_PATH",  "FFMPEG_PATH",
                   "ORVANE_FFPROBE_PATH", "OV_FFPROBE_PATH", "FFPROBE_PATH"};
};

TEST_F(ToolPaths, WithoutOverridesTheBundleComesBeforeTheSystemFoldersAndTheBareName) {
    const std::filesystem::path folder = "/opt/orvane/bin";
    std::vector<std::string> expected{
        "/opt/orvane/bin/ffmpeg",
        "/opt/orvane/bin/../Resources/ffmpeg",
        "/opt/orvane/bin/../Resources/bin/ffmpeg",
        "/opt/orvane/bin/../Helpers/ffmpeg",
    };
    for (const std::string& path : system_candidates("ffmpeg")) expected.push_back(path);
    expected.push_back("ffmpeg");

    EXPECT_EQ(engine::build_tool_candidates("ffmpeg", ffmpeg_overrides(), folder), expected);
}

TEST_F(ToolPaths, OverridesComeFirstTrimmedAndWithoutRepeats) {
    struct Case {
        std::string name;
        std::vector<std::pair<const char*, std::string>> variables;
        std::vector<std::string> leading;  // the list before the system folders
        bool bare_name_last;
    };
    const std::vector<Case> cases{
        {"same path twice, one with blanks",
         {{"ORVANE_FFMPEG_PATH", "/srv/ffmpeg"}, {"FFMPEG_PATH", "  /srv/ffmpeg\t"}},
         {"/srv/ffmpeg"},
         true},
        {"consulted in order", {{"FFMPEG_PATH", "/c"}, {"OV_FFMPEG_PATH", "/b"}, {"ORVANE_FFMPEG_PATH", "/a"}},
         {"/a", "/b", "/c"}, true},
        {"blanks only are ignored", {{"ORVANE_FFMPEG_PATH", " \t "}}, {}, true},
        {"invalid UTF-8 is ignored", {{"OV_FFMPEG_PATH", "/srv/\xff" "ffmpeg"}}, {}, true},
        {"a system path is not repeated", {{"ORVANE_FFMPEG_PATH", "/usr/local/bin/ffmpeg"}},
         {"/usr/local/bin/ffmpeg"}, true},
        {"the bare name is not repeated", {{"ORVANE_FFMPEG_PATH", "ffmpeg"}}, {"ffmpeg"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* variable : ffmpeg_variables) ::unsetenv(variable);
        for (const auto& [variable, value] : c.variables) ::setenv(variable, value.c_str(), 1);

        std::vector<std::string> expected = c.leading;
        for (const std::string& path : system_candidates("ffmpeg")) {
            if (std::find(expected.begin(), expected.end(), path) == expected.end()) expected.push_back(path);
        }
        if (c.bare_name_last) expected.push_back("ffmpeg");

        EXPECT_EQ(engine::build_tool_candidates("ffmpeg", ffmpeg_overrides(), std::nullopt), expected);
    }
}

TEST_F(ToolPaths, EachToolHonoursItsOwnVariablesAndTheRunningExecutable) {
    ::setenv("ORVANE_FFPROBE_PATH", "/custom/ffprobe", 1);
    ::setenv("ORVANE_FFMPEG_PATH", "/custom/ffmpeg", 1);
    const std::optional<std::filesystem::path> folder = engine::current_executable_folder();
    ASSERT_TRUE(folder.has_value());

    const engine::StartupSwitches switches = engine::read_startup_switches();
    const std::vector<std::string> probe = engine::ffprobe_candidates(switches.ffprobe_path_overrides);
    const std::vector<std::string> mpeg = engine::ffmpeg_candidates(switches.ffmpeg_path_overrides);

    ASSERT_GE(probe.size(), 2u);
    EXPECT_EQ(probe[0], "/custom/ffprobe");
    EXPECT_EQ(probe[1], (*folder / "ffprobe").string());
    EXPECT_EQ(probe.back(), "ffprobe");
    EXPECT_EQ(mpeg.front(), "/custom/ffmpeg");
    EXPECT_EQ(mpeg.back(), "ffmpeg");
    EXPECT_EQ(std::count(mpeg.begin(), mpeg.end(), "/custom/ffprobe"), 0);
}

}  // namespace
