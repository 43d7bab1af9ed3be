#pragma once
// The 1080p clips the decoding benchmarks share, made once with ffmpeg into
// the test clip cache, and their round counts from the environment.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/av/test_clips.hpp"

namespace bench_clips {

// A positive count from the environment, or the fallback.
inline int env_count(const char* name, int fallback) {
    const char* value = std::getenv(name);
    const int parsed = value != nullptr ? std::atoi(value) : 0;
    return parsed > 0 ? parsed : fallback;
}

// Four seconds of a 1920x1080 test pattern at 25 fps, encoded with `encode`;
// written under a partial name and renamed, so a killed run leaves no clip
// that looks whole. Empty when ffmpeg fails.
inline std::filesystem::path clip(const std::string& name, const std::vector<std::string>& encode) {
    const std::filesystem::path target = test_clips::cache_folder() / name;
    if (std::filesystem::exists(target)) return target;
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                                     "-i", "testsrc2=s=1920x1080:r=25:d=4"};
    argv.insert(argv.end(), encode.begin(), encode.end());
    const std::filesystem::path partial = test_clips::cache_folder() / ("partial-" + name);
    argv.push_back(partial.string());
    if (!test_clips::run(argv)) return {};
    std::filesystem::rename(partial, target);
    return target;
}

inline std::filesystem::path prores_1080p() {
    return clip("bench_prores_1080p.mov", {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"});
}

inline std::filesystem::path h264_1080p() {
    return clip("bench_h264_1080p.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}

}  // namespace bench_clips
