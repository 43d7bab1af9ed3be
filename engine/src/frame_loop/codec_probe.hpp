#pragma once
// Codec probes of media files before a clip loads: the probe names the codec
// so the loader can pick its decoder. Probes run on a small bounded pool and
// each has a time-out, so a file that hangs the prober cannot pile up
// threads or keep a clip from loading for good; it then loads without a hint.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/owned_thread.hpp"

namespace engine {

// What a probe learned; every member absent when nothing was learned.
struct VideoLoadProbe {
    std::optional<std::string> codec_hint;
    // Decided only for ProRes-like streams, where it picks the alpha path.
    std::optional<bool> has_alpha;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<double> fps;
    std::optional<double> duration;
    bool operator==(const VideoLoadProbe&) const = default;
};

inline constexpr std::chrono::milliseconds kCodecProbeTimeout{10000};

// The prober's argument list. The path goes in behind the "file:" protocol
// prefix, so a name beginning with "-" is read as a file and never as an
// option, and no other protocol can be named through it.
std::vector<std::string> ffprobe_arguments(const std::string& ffprobe, const std::filesystem::path& path);
// The prober's JSON report of the first video stream and the format.
VideoLoadProbe parse_ffprobe_output(const std::string& text);
// "30000/1001" or "25"; none for "0/0", a zero denominator or a rate that is
// not finite and positive.
std::optional<double> parse_frame_rate(std::string_view text);

// Runs the ffprobe candidates (ffprobe_candidates with the start-up's
// overrides) until one exits successfully; gives an empty probe when none
// does, at the time-out, or when `cancelled` turns true.
VideoLoadProbe probe_video_codec_hint(const std::filesystem::path& path, std::chrono::milliseconds timeout,
                                      const std::function<bool()>& cancelled,
                                      std::span<const std::string> ffprobe_overrides = {});

class CodecProbePool {
public:
    using ProbeFn = std::function<VideoLoadProbe(const std::string& path, const std::function<bool()>& cancelled)>;

    CodecProbePool(std::size_t worker_count, std::size_t max_queued, ProbeFn probe);
    // Cancels running probes and joins the workers.
    ~CodecProbePool();
    CodecProbePool(const CodecProbePool&) = delete;
    CodecProbePool& operator=(const CodecProbePool&) = delete;

    // False when the pool is full: the caller loads without a hint.
    bool submit(std::string path);
    // A finished (path, probe), oldest first, without waiting.
    std::optional<std::pair<std::string, VideoLoadProbe>> try_receive();

private:
    void run_worker();

    ProbeFn probe_;
    std::size_t max_queued_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::deque<std::string> queued_;
    std::deque<std::pair<std::string, VideoLoadProbe>> finished_;
    bool stopping_ = false;
    std::vector<common::OwnedThread> workers_;
};

}  // namespace engine
