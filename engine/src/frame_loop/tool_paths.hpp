#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where to look for the FFmpeg programs. Nothing here runs or checks a path:
// callers try the candidates in order, and run the one they pick with an
// argv array, never through a shell.
namespace engine {

// The start-up's overrides first (StartupSwitches::ffmpeg_path_overrides,
// ffprobe_path_overrides), then beside the engine's executable, then the
// common system folders, then the bare name for the search path. No
// duplicates and no empty entries. The executable's location is read afresh
// on every call.
std::vector<std::string> ffmpeg_candidates(std::span<const std::string> overrides);
std::vector<std::string> ffprobe_candidates(std::span<const std::string> overrides);

std::vector<std::string> build_tool_candidates(std::string_view tool_name, std::span<const std::string> overrides);
// With the executable's folder given, so the list can be checked for any
// install location; std::nullopt leaves that group out.
std::vector<std::string> build_tool_candidates(std::string_view tool_name, std::span<const std::string> overrides,
                                               const std::optional<std::filesystem::path>& executable_folder);
void push_bundle_candidates(std::vector<std::string>& candidates, std::string_view tool_name,
                            const std::filesystem::path& executable_folder);
void push_common_system_candidates(std::vector<std::string>& candidates, std::string_view tool_name);
// Skips empty text and text already listed (compared exactly).
void push_candidate(std::vector<std::string>& candidates, std::string candidate);

// The folder holding the running executable, from /proc/self/exe.
std::optional<std::filesystem::path> current_executable_folder();

}  // namespace engine
