#pragma once
// Small clips made by the ffmpeg command-line tool for the decoder tests:
// 320×240, 25 fps, 2 s, a distinct flat colour per frame and a 440 Hz tone.
// CTest runs every case in its own process, so the clips are cached on disk
// (per recipe version) and written under a temporary name, then renamed, so
// parallel test processes never see half a file.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace test_clips {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 240;
inline constexpr int kFps = 25;
inline constexpr int kFrames = 50;

struct Rgb {
    int r, g, b;
};

// The colour the generator paints frame `n` with.
inline Rgb frame_colour(int n) { return {40 + (n * 53) % 176, 40 + (n * 97) % 176, 40 + (n * 29) % 176}; }

// The frame index whose colour is nearest (squared distance) to the given one.
inline int nearest_frame(int r, int g, int b) {
    int best = -1;
    long best_distance = 0;
    for (int n = 0; n < kFrames; ++n) {
        const Rgb c = frame_colour(n);
        const long d = long(c.r - r) * (c.r - r) + long(c.g - g) * (c.g - g) + long(c.b - b) * (c.b - b);
        if (best < 0 || d < best_distance) {
            best = n;
            best_distance = d;
        }
    }
    return best;
}

inline bool run(const std::vector<std::string>& argv) {
    std::vector<char*> raw;
    for (const std::string& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::filesystem::path cache_folder() {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-test-clips-v1-" + std::to_string(static_cast<unsigned long>(getuid())));
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string colour_filter() {
    return "geq=r='40+mod(N*53\\,176)':g='40+mod(N*97\\,176)':b='40+mod(N*29\\,176)',format=yuv420p";
}

// Makes `name` with the given encoder arguments unless it is cached.
inline std::filesystem::path make(const std::string& name, const std::vector<std::string>& encode, bool with_tone,
                                  const std::string& tone_rate = "48000", bool video = true, int fps = kFps,
                                  int seconds = 2) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::filesystem::path target = cache_folder() / name;
    if (std::filesystem::exists(target)) return target;
    const std::filesystem::path partial =
        cache_folder() / (".partial-" + std::to_string(getpid()) + "-" + name);
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    if (video) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 "color=c=black:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                     ":r=" + std::to_string(fps) + ":d=" + std::to_string(seconds)});
    }
    if (with_tone) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=" + tone_rate + ":duration=" + std::to_string(seconds)});
    }
    if (video) argv.insert(argv.end(), {"-vf", colour_filter()});
    argv.insert(argv.end(), encode.begin(), encode.end());
    // The extension picks the container; the partial name keeps it at the end.
    argv.push_back("-f");
    argv.push_back(name.ends_with(".mov") ? "mov" : name.ends_with(".wav") ? "wav" : "mp4");
    argv.push_back(partial.string());
    if (!run(argv)) return {};
    std::filesystem::rename(partial, target);
    return target;
}

inline std::filesystem::path h264() {
    return make("h264_tone.mp4", {"-c:v", "libx264", "-qp", "4", "-g", "25", "-bf", "0", "-c:a", "aac", "-ac", "1"},
                true);
}
// 10 s at 30 fps with a tone: for playing through to the end in real time.
inline constexpr int kLongFps = 30;
inline std::filesystem::path h264_long() {
    return make("h264_10s_30fps_tone.mp4",
                {"-c:v", "libx264", "-qp", "4", "-g", "30", "-bf", "0", "-c:a", "aac", "-ac", "2"}, true, "48000", true,
                kLongFps, 10);
}
inline std::filesystem::path hevc() {
    return make("hevc.mp4", {"-c:v", "libx265", "-x265-params", "log-level=error:qp=4", "-tag:v", "hvc1"}, false);
}
inline std::filesystem::path prores() {
    return make("prores_tone.mov",
                {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s16le", "-ac", "2"},
                true, "44100");
}
inline std::filesystem::path audio_only() {
    return make("tone.wav", {"-c:a", "pcm_s16le"}, true, "48000", false);
}

// The first bytes of the H.264 clip: a file that starts like a clip and breaks off.
inline std::filesystem::path truncated() {
    const std::filesystem::path target = cache_folder() / "truncated.mp4";
    if (std::filesystem::exists(target)) return target;
    std::ifstream in(h264(), std::ios::binary);
    std::vector<char> bytes(600);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::filesystem::path partial = cache_folder() / (".partial-" + std::to_string(getpid()) + "-truncated.mp4");
    std::ofstream(partial, std::ios::binary).write(bytes.data(), in.gcount());
    std::filesystem::rename(partial, target);
    return target;
}

inline std::filesystem::path not_a_video() {
    const std::filesystem::path target = cache_folder() / "notes.mp4";
    if (!std::filesystem::exists(target)) {
        const std::filesystem::path partial = cache_folder() / (".partial-" + std::to_string(getpid()) + "-notes.mp4");
        std::ofstream(partial) << "These are show notes, not a video.\n";
        std::filesystem::rename(partial, target);
    }
    return target;
}

}  // namespace test_clips
