#include "frame_loop/codec_probe.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"
#include "frame_loop/tool_paths.hpp"
#include "platform/process/process.hpp"

namespace engine {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<double> parse_number(std::string_view text) {
    text = trimmed(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A member the report may give as text; anything else reads as empty.
std::string lower_text_member(const nlohmann::json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string()) return {};
    std::string text(trimmed(member->get_ref<const std::string&>()));
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<std::uint32_t> size_member(const nlohmann::json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_number_integer()) return std::nullopt;
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value == 0 || value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    const auto value = member->get<std::int64_t>();
    if (value <= 0 || value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<double> rate_member(const nlohmann::json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string()) return std::nullopt;
    return parse_frame_rate(member->get_ref<const std::string&>());
}

// The report gives durations as text, but a number is read too.
std::optional<double> duration_member(const nlohmann::json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end()) return std::nullopt;
    std::optional<double> seconds;
    if (member->is_number()) {
        seconds = member->get<double>();
    } else if (member->is_string()) {
        seconds = parse_number(member->get_ref<const std::string&>());
    }
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0.0) return std::nullopt;
    return seconds;
}

std::optional<std::string> codec_hint_for(const std::string& name, const std::string& tag) {
    if (name.empty() && tag.empty()) return std::nullopt;
    if (name == "notchlc" || tag == "nclc" || tag == "notchlc") return std::string("notchlc");
    if (name.starts_with("dxv") || tag.starts_with("dxd") || tag.starts_with("ycg")) return std::string("dxv");
    return name.empty() ? tag : name;
}

// Alpha picks ProRes 4444's decoding path, so it is decided for ProRes only.
std::optional<bool> alpha_for(const std::string& name, const std::string& tag, const std::string& pixel_format,
                              const std::optional<std::string>& hint) {
    const bool prores_like = name == "prores" || tag.starts_with("ap") || (hint && hint->starts_with("prores"));
    if (!prores_like) return std::nullopt;
    if (tag == "ap4h" || tag == "ap4x") return true;
    if (!pixel_format.empty()) return pixel_format.find("yuva") != std::string::npos;
    return std::nullopt;
}

}  // namespace

std::optional<double> parse_frame_rate(std::string_view text) {
    text = trimmed(text);
    if (text.empty() || text == "0/0") return std::nullopt;
    std::optional<double> rate;
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        const auto numerator = parse_number(text.substr(0, slash));
        const auto denominator = parse_number(text.substr(slash + 1));
        if (!numerator || !denominator || std::fabs(*denominator) <= std::numeric_limits<double>::epsilon()) {
            return std::nullopt;
        }
        rate = *numerator / *denominator;
    } else {
        rate = parse_number(text);
    }
    if (!rate || !std::isfinite(*rate) || *rate <= 0.0) return std::nullopt;
    return rate;
}

std::vector<std::string> ffprobe_arguments(const std::string& ffprobe, const std::filesystem::path& path) {
    std::string input = "file:";
    input += path.string();
    return {ffprobe,
            "-v",
            "error",
            "-select_streams",
            "v:0",
            "-show_entries",
            "stream=codec_name,codec_tag_string,pix_fmt,width,height,avg_frame_rate,r_frame_rate,duration",
            "-show_entries",
            "format=duration",
            "-of",
            "json",
            input};
}

VideoLoadProbe parse_ffprobe_output(const std::string& text) {
    const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
    if (report.is_discarded() || !report.is_object()) return {};
    const auto streams = report.find("streams");
    if (streams == report.end() || !streams->is_array() || streams->empty() || !streams->front().is_object()) {
        return {};
    }
    const nlohmann::json& stream = streams->front();
    const std::string name = lower_text_member(stream, "codec_name");
    const std::string tag = lower_text_member(stream, "codec_tag_string");
    const std::string pixel_format = lower_text_member(stream, "pix_fmt");

    VideoLoadProbe probe;
    probe.codec_hint = codec_hint_for(name, tag);
    probe.has_alpha = alpha_for(name, tag, pixel_format, probe.codec_hint);
    probe.width = size_member(stream, "width");
    probe.height = size_member(stream, "height");
    probe.fps = rate_member(stream, "avg_frame_rate");
    if (!probe.fps) probe.fps = rate_member(stream, "r_frame_rate");
    probe.duration = duration_member(stream, "duration");
    if (!probe.duration) {
        if (const auto format = report.find("format"); format != report.end() && format->is_object()) {
            probe.duration = duration_member(*format, "duration");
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
        // A candidate that could not run (127) or failed on this file gives
        // way to the next one.
        if (!status->exited || status->code != 0) {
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
