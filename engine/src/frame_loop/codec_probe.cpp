#include "frame_loop/codec_probe.hpp"

#include <charconv>
#include <cmath>
#include <sstream>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"
#include "frame_loop/tool_paths.hpp"
#include "platform/process/process.hpp"

namespace engine {

namespace {

std::optional<double> parse_number(const std::string& text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "30000/1001" or "25".
std::optional<double> parse_rate(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) {
        return parse_number(text);
    }
    const auto numerator = parse_number(text.substr(0, slash));
    const auto denominator = parse_number(text.substr(slash + 1));
    if (!numerator || !denominator || *denominator == 0.0) {
        return std::nullopt;
    }
    return *numerator / *denominator;
}

std::optional<std::uint32_t> parse_size(const std::string& text) {
    const auto value = parse_number(text);
    if (!value || *value <= 0.0 || *value > 65535.0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::vector<std::string> ffprobe_arguments(const std::string& ffprobe, const std::filesystem::path& path) {
    std::string input = "file:";
    input += path.string();
    return {ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
            "stream=codec_name,width,height,avg_frame_rate,duration", "-of", "default=noprint_wrappers=1", input};
}

VideoLoadProbe parse_ffprobe_output(const std::string& text) {
    VideoLoadProbe probe;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "codec_name" && !value.empty() && value != "N/A" && !probe.codec_hint) {
            probe.codec_hint = value;
        } else if (key == "width" && !probe.width) {
            probe.width = parse_size(value);
        } else if (key == "height" && !probe.height) {
            probe.height = parse_size(value);
        } else if (key == "avg_frame_rate" && !probe.fps) {
            if (auto rate = parse_rate(value); rate && *rate > 0.0) {
                probe.fps = rate;
            }
        } else if (key == "duration" && !probe.duration) {
            if (auto seconds = parse_number(value); seconds && *seconds >= 0.0) {
                probe.duration = seconds;
            }
        }
    }
    return probe;
}

VideoLoadProbe probe_video_codec_hint(const std::filesystem::path& path, std::chrono::milliseconds timeout,
                                      const std::function<bool()>& cancelled,
                                      std::span<const std::string> ffprobe_overrides) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const std::string& candidate : ffprobe_candidates(ffprobe_overrides)) {
        auto child = platform::process::ChildProcess::spawn(ffprobe_arguments(candidate, path));
        if (!child) {
            continue;
        }
        std::string output;
        using ReadEnd = platform::process::ChildProcess::ReadEnd;
        const bool closed = child->read_output(deadline, cancelled, output) == ReadEnd::closed;
        // A prober that closed its output yet goes on running is as stuck as
        // one that never finishes: it is killed and reaped at the deadline too.
        const auto status = closed ? child->wait(deadline) : std::nullopt;
        if (!status) {
            std::string line = "[VideoLoad] Codec probe timed out for '";
            line += path.string();
            line += "'; loading without hint";
            common::log_warn(line);
            return {};
        }
        // 127: the candidate could not be run; try the next one.
        if (status->exited && status->code == 127) {
            continue;
        }
        return parse_ffprobe_output(output);
    }
    return {};
}

CodecProbePool::CodecProbePool(std::size_t worker_count, std::size_t max_queued, ProbeFn probe)
    : probe_(std::move(probe)), max_queued_(max_queued) {
    const std::string thread_name = "video-codec-probe";
    for (std::size_t index = 0; index < worker_count; ++index) {
        workers_.emplace_back(thread_name, [this] { run_worker(); });
    }
}

CodecProbePool::~CodecProbePool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (common::OwnedThread& worker : workers_) {
        worker.join();
    }
}

bool CodecProbePool::submit(std::string path) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || workers_.empty() || queued_.size() >= max_queued_) {
            return false;
        }
        queued_.push_back(std::move(path));
    }
    work_ready_.notify_one();
    return true;
}

std::optional<std::pair<std::string, VideoLoadProbe>> CodecProbePool::try_receive() {
    std::lock_guard lock(mutex_);
    if (finished_.empty()) {
        return std::nullopt;
    }
    auto result = std::move(finished_.front());
    finished_.pop_front();
    return result;
}

void CodecProbePool::run_worker() {
    const std::function<bool()> cancelled = [this] {
        std::lock_guard lock(mutex_);
        return stopping_;
    };
    while (true) {
        std::string path;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (stopping_) {
                return;
            }
            path = std::move(queued_.front());
            queued_.pop_front();
        }
        VideoLoadProbe probe;
        try {
            probe = probe_(path, cancelled);
        } catch (const std::exception& error) {
            std::string line = "[VideoLoad] Codec probe failed for '";
            line += path;
            line += "': ";
            line += error.what();
            common::log_warn(line);
        }
        std::lock_guard lock(mutex_);
        finished_.emplace_back(std::move(path), std::move(probe));
    }
}

}  // namespace engine
