#include "metal_engine/video/fallback_audio_reader.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/logging.hpp"
#include "common/numeric.hpp"
#include "metal_engine/video/local_audio_output.hpp"
#include "metal_engine/video/pcm_conversion.hpp"
#include "metal_engine/video/reader_helpers.hpp"
#include "platform/av/media_probe.hpp"

namespace metal_engine::video {

namespace {

std::atomic<bool> FALLBACK_UNKNOWN_DURATION_WARNED{false};
constexpr std::size_t kEdgeFadeFrames = 64;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

void publish(platform::audio::AudioPipelinePort& pipeline, const std::optional<std::string>& source_id, float gain,
             std::uint32_t rate, std::uint32_t channels, std::span<const float> samples) {
    if (source_id) {
        pipeline.publish_audio_samples_for_source(gain, rate, channels, samples, *source_id);
    } else {
        pipeline.publish_audio_samples(gain, rate, channels, samples);
    }
}

}  // namespace

FallbackAssetAudioReader::Window FallbackAssetAudioReader::time_window(double start_secs, double duration_secs,
                                                                       double file_duration) {
    Window window;
    if (std::isfinite(file_duration) && file_duration > 0.0) {
        if (std::isfinite(duration_secs) && duration_secs > 0.0 && std::fabs(duration_secs - file_duration) > 1.0) {
            common::log_warn("[MetalVideoDecoder] Probe duration (" + fixed_decimals(duration_secs, 3) +
                             "s) differs from AVAsset duration (" + fixed_decimals(file_duration, 3) +
                             "s); using AVAsset duration for fallback audio");
            window.total = file_duration;
        } else {
            window.total = std::isnan(duration_secs) ? file_duration : std::fmax(file_duration, duration_secs);
        }
    } else {
        window.total = duration_secs;
    }
    window.start = std::isfinite(start_secs) ? std::max(start_secs, 0.0) : 0.0;
    if (std::isfinite(window.total) && window.total > 0.05) {
        window.start = std::min(window.start, std::max(window.total - 0.05, 0.0));
    }
    if (std::isfinite(window.total) && window.total > window.start + 0.001) {
        window.length = window.total - window.start;
    } else {
        window.length = 14400.0;
        if (!FALLBACK_UNKNOWN_DURATION_WARNED.exchange(true)) {
            common::log_warn("[MetalVideoDecoder] Fallback audio reader got unknown/short total duration (" +
                             fixed_decimals(window.total, 3) + "); using long timeRange window");
        }
    }
    window.length = std::max(window.length, 0.05);
    return window;
}

bool FallbackAssetAudioReader::build_reader_graph(double start_secs, double duration_secs) {
    reader_.reset();
    const Window window = time_window(start_secs, duration_secs, file_duration_);
    platform::av::AudioReaderOptions options;
    options.path = path_;
    options.kind = platform::av::SampleKind::Int16;
    options.sample_rate = 48000;
    options.channels = 2;
    // Millisecond precision, truncated, as the range of the platform reader.
    options.start_secs = std::trunc(window.start * 1000.0) / 1000.0;
    options.length_secs = std::trunc(window.length * 1000.0) / 1000.0;
    auto reader = platform::av::AudioReader::open(options);
    if (!reader) {
        common::log_warn("[MetalVideoDecoder] Failed to start fallback AVAssetReader audio (status=3 failed) error=" +
                         reader.error());
        return false;
    }
    reader_ = std::move(*reader);
    common::log_info("[MetalVideoDecoder] Fallback reader configured (output=track, start=" + fixed_decimals(window.start, 3) +
                     "s, window=" + fixed_decimals(window.length, 3) + "s, total=" + fixed_decimals(window.total, 3) + "s)");
    return true;
}

std::unique_ptr<FallbackAssetAudioReader> FallbackAssetAudioReader::create(const std::filesystem::path& path,
                                                                           double start_secs, double duration_secs) {
    if (!reader_path_usable(path)) return nullptr;
    std::unique_ptr<FallbackAssetAudioReader> reader(new FallbackAssetAudioReader());
    reader->path_ = path;
    auto probe = platform::av::probe_media(path);
    if (!probe || !probe->has_audio) return nullptr;
    reader->file_duration_ = probe->duration_secs;
    if (!reader->build_reader_graph(start_secs, duration_secs)) return nullptr;
    common::log_info("[MetalVideoDecoder] Fallback audio reader using dedicated AVURLAsset");
    const double start = std::isnan(start_secs) ? 0.0 : std::max(start_secs, 0.0);
    reader->position_ = common::saturating_cast<std::uint64_t>(start * 48000.0 * 2.0);
    return reader;
}

bool FallbackAssetAudioReader::restart_from(double start_secs, double duration_secs) {
    if (!build_reader_graph(start_secs, duration_secs)) return false;
    const double start = std::isnan(start_secs) ? 0.0 : std::max(start_secs, 0.0);
    position_ = common::saturating_cast<std::uint64_t>(start * sample_rate_ * channels_);
    last_status_ = -1;
    fade_in_remaining_ = kEdgeFadeFrames;
    fade_out_pending_ = true;
    last_stereo_frame_ = {0.0f, 0.0f};
    return true;
}

std::int64_t FallbackAssetAudioReader::status() const {
    return reader_ ? static_cast<std::int64_t>(reader_->status()) : 0;
}

std::size_t FallbackAssetAudioReader::pump_until(std::uint64_t target, LocalManualAudioOutput* local_sink, bool muted,
                                                 float volume, bool recording, std::optional<std::string> source_id,
                                                 platform::audio::AudioPipelinePort& pipeline) {
    const bool routed = source_id && pipeline.has_screen_route_for_source(*source_id);
    const float gain = routed ? 1.0f : volume;
    if (!routed && (muted || !(volume > 0.0001f))) return 0;
    if (!reader_) return 0;

    const std::uint64_t deficit = position_ >= target ? 0 : target - position_;
    const std::uint64_t r = std::max<std::uint32_t>(sample_rate_, 1);
    const std::uint64_t c = std::max<std::uint32_t>(channels_, 1);
    const std::uint64_t chunk = std::max<std::uint64_t>(r * c / 50, c * 256);
    const std::uint64_t needed = deficit == 0 ? 0 : (deficit + chunk - 1) / chunk;
    const std::size_t limit = recording ? static_cast<std::size_t>(std::max<std::uint64_t>(2, std::min<std::uint64_t>(needed, 24))) : 2;
    const auto budget = std::chrono::milliseconds(recording ? std::max<std::size_t>(3, std::min<std::size_t>(limit, 24)) : 2);
    const auto deadline = std::chrono::steady_clock::now() + budget;

    std::size_t count = 0;
    while (position_ < target && count < limit && std::chrono::steady_clock::now() <= deadline) {
        auto block = reader_->pull_next();
        if (!block) {
            const std::int64_t s = status();
            if (s != 1) {
                if (fade_out_pending_) {
                    std::vector<float> tail = build_edge_fade_out_tail(last_stereo_frame_, kEdgeFadeFrames);
                    if (local_sink != nullptr) local_sink->queue_samples(tail);
                    publish(pipeline, source_id, gain, sample_rate_, 2, tail);
                    fade_out_pending_ = false;
                }
                if (s != last_status_) {
                    last_status_ = s;
                    std::string line = "[MetalVideoDecoder] Fallback AVAssetReader status changed: ";
                    line.append(std::to_string(s)).append(" (").append(reader_status_name(s)).append(")");
                    if (reader_ && !reader_->error_text().empty()) line.append(" error=").append(reader_->error_text());
                    common::log_warn(line);
                }
            }
            return count;
        }
        auto converted = sample_buffer_to_f32(*block);
        if (!converted) return count;
        sample_rate_ = converted->sample_rate;
        auto [stereo_channels, samples] = normalize_to_stereo(converted->channels, std::move(converted->samples));
        channels_ = std::max<std::uint32_t>(stereo_channels, 1);
        if (samples.empty()) continue;
        apply_edge_fade_in(samples, channels_, fade_in_remaining_);
        update_last_stereo_frame(samples, channels_, last_stereo_frame_);
        fade_out_pending_ = true;
        std::size_t accepted = 0;
        if (local_sink != nullptr) {
            if (local_sink->prefers_direct_sample_buffer_enqueue()) {
                accepted = 0;
            } else if (pipeline.has_record_audio_sink() && pipeline.is_timeline_export_audio_mode()) {
                accepted = samples.size();
            } else {
                accepted = local_sink->queue_samples(samples);
            }
        }
        publish(pipeline, source_id, gain, sample_rate_, channels_, samples);
        position_ = saturating_add(position_, accepted > 0 ? accepted : samples.size());
        ++count;
    }
    return count;
}

}  // namespace metal_engine::video
