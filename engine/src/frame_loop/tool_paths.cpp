#include "frame_loop/tool_paths.hpp"

#include <algorithm>
#include <array>
#include <system_error>

namespace engine {
namespace {

// Homebrew's Linux prefix takes the place of its macOS one, so a tool a user
// installed with Homebrew is still preferred over the distribution's build.
constexpr std::array<std::string_view, 6> common_system_folders{
    "/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin",
};

// Bundle layouts a packaged engine may carry its own tools in; the ".." is
// kept unresolved so the path stays relative to the executable's folder.
constexpr std::array<std::string_view, 4> bundle_subfolders{"", "../Resources", "../Resources/bin", "../Helpers"};


}  // namespace

void push_candidate(std::vector<std::string>& candidates, std::string candidate) {
    if (candidate.empty() || std::find(candidates.begin(), candidates.end(), candidate) != candidates.end()) {
        return;
    }
    candidates.push_back(std::move(candidate));
}

void push_bundle_candidates(std::vector<std::string>& candidates, std::string_view tool_name,
                            const std::filesystem::path& executable_folder) {
    for (std::string_view subfolder : bundle_subfolders) {
        std::filesystem::path path = executable_folder;
        if (!subfolder.empty()) {
            path /= subfolder;
        }
        path /= tool_name;
        push_candidate(candidates, path.string());
    }
}

void push_common_system_candidates(std::vector<std::string>& candidates, std::string_view tool_name) {
    for (std::string_view folder : common_system_folders) {
        std::string path(folder);
        path += '/';
        path += tool_name;
        push_candidate(candidates, std::move(path));
    }
}

std::optional<std::filesystem::path> current_executable_folder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path()) {
        return std::nullopt;
    }
    return executable.parent_path();
}

std::vector<std::string> build_tool_candidates(std::string_view tool_name, std::span<const std::string> overrides,
                                               const std::optional<std::filesystem::path>& executable_folder) {
    std::vector<std::string> candidates;
    for (const std::string& path : overrides) {
        push_candidate(candidates, path);
    }
    if (executable_folder) {
        push_bundle_candidates(candidates, tool_name, *executable_folder);
    }
    push_common_system_candidates(candidates, tool_name);
    push_candidate(candidates, std::string(tool_name));
    return candidates;
}

std::vector<std::string> build_tool_candidates(std::string_view tool_name, std::span<const std::string> overrides) {
    return build_tool_candidates(tool_name, overrides, current_executable_folder());
}

std::vector<std::string> ffmpeg_candidates(std::span<const std::string> overrides) {
    return build_tool_candidates("ffmpeg", overrides);
}

std::vector<std::string> ffprobe_candidates(std::span<const std::string> overrides) {
    return build_tool_candidates("ffprobe", overrides);
}

}  // namespace engine
