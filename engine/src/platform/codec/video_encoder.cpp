#include "platform/codec/video_encoder.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"
#include "platform/codec/annexb.hpp"
#include "platform/codec/codec_session.hpp"

namespace platform::codec {

namespace {

using Clock = std::chrono::steady_clock;

// Two frames: one being encoded and one waiting. A deeper queue would only
// add latency to a live preview.
constexpr std::size_t kQueueDepth = 2;
constexpr auto kCompletionLimit = std::chrono::seconds(5);

bool is_annexb_codec(VideoCodec codec) { return codec == VideoCodec::H264 || codec == VideoCodec::Hevc; }

std::string encoder_prefix(const AVAssetWriterEncoderConfig& config) {
    std::string prefix = "[Encoder ";
    prefix += std::to_string(config.width);
    prefix += 'x';
    prefix += std::to_string(config.height);
    prefix += "] ";
    return prefix;
}

struct Job {
    CpuFrame frame;
    std::int64_t pts_ticks = 0;
    bool keyframe = false;
};

}  // namespace

std::size_t cpu_frame_size(CpuPixelFormat format, std::uint32_t width, std::uint32_t height) {
    const std::size_t w = width;
    const std::size_t h = height;
    if (format == CpuPixelFormat::bgra) {
        return w * h * 4;
    }
    return w * h + (w + 1) / 2 * 2 * ((h + 1) / 2);
}

struct AVAssetWriterEncoder::Impl {
    explicit Impl(AVAssetWriterEncoderConfig configuration, detail::CodecSession opened)
        : config(configuration), session(std::move(opened)), created_at(Clock::now()) {}

    // Guarded by mutex: the queue, the settings the worker applies, the
    // output and the counters.
    mutable std::mutex mutex;
    std::condition_variable changed;
    AVAssetWriterEncoderConfig config;
    EncoderInputFormat input_format = EncoderInputFormat::Bgra8;
    std::deque<Job> queue;
    bool busy = false;
    bool stopping = false;
    bool reopen_pending = false;     // recreate the session before the next frame
    bool bitrate_pending = false;    // hand the new bit rate to the session
    bool force_keyframe_pending = false;
    std::vector<EncodedFrame> output;
    // Pixel buffers of encoded frames, handed back to the feeder so a frame
    // a tick does not cost a fresh allocation (and its page faults).
    std::vector<std::vector<std::uint8_t>> spare_pixels;
    ParameterSets parameter_sets;
    std::uint64_t frame_count = 0;
    std::uint64_t backpressure_drops = 0;
    std::int64_t last_pts = 0;

    // Only the worker touches the session once it runs.
    detail::CodecSession session;
    const Clock::time_point created_at;
    common::OwnedThread worker;

    std::int64_t frame_duration_ticks() const {
        const std::int64_t fps = config.fps > 0 ? config.fps : 1;
        return std::max<std::int64_t>(detail::kTimescale / fps, 1);
    }

    // Real time: ticks since creation, strictly increasing; offline: the
    // n-th frame at n frame durations.
    std::int64_t next_pts_locked() {
        std::int64_t pts = 0;
        if (config.realtime) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - created_at);
            const __int128 ticks = static_cast<__int128>(elapsed.count()) * detail::kTimescale / 1'000'000'000;
            pts = ticks > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max()
                                                                    : static_cast<std::int64_t>(ticks);
            if (frame_count > 0 && pts <= last_pts) {
                pts = last_pts + 1;
            }
        } else {
            pts = static_cast<std::int64_t>(frame_count) * frame_duration_ticks();
        }
        last_pts = pts;
        return pts;
    }

    void remember_parameter_sets_locked(const EncodedFrame& frame) {
        if (!frame.keyframe || !is_annexb_codec(config.codec)) {
            return;
        }
        const bool complete = config.codec == VideoCodec::H264
                                  ? parameter_sets.sps.has_value()
                                  : parameter_sets.vps && parameter_sets.sps && parameter_sets.pps;
        if (complete) {
            return;
        }
        const ParameterSets found =
            config.codec == VideoCodec::H264 ? h264_parameter_sets(frame.data) : hevc_parameter_sets(frame.data);
        if (found.vps && !parameter_sets.vps) parameter_sets.vps = found.vps;
        if (found.sps && !parameter_sets.sps) parameter_sets.sps = found.sps;
        if (found.pps && !parameter_sets.pps) parameter_sets.pps = found.pps;
    }

    void keep_spare(std::vector<std::uint8_t> pixels) {
        std::lock_guard lock(mutex);
        // The queue's depth plus the frame being filled is all a feeder uses.
        if (spare_pixels.size() < kQueueDepth + 1) {
            spare_pixels.push_back(std::move(pixels));
        }
    }

    void encode_one(Job job) {
        bool reopen = false;
        bool new_bitrate = false;
        AVAssetWriterEncoderConfig settings;
        EncoderInputFormat format = EncoderInputFormat::Bgra8;
        {
            std::lock_guard lock(mutex);
            reopen = std::exchange(reopen_pending, false);
            new_bitrate = std::exchange(bitrate_pending, false);
            settings = config;
            format = input_format;
        }
        if (reopen) {
            auto reopened = detail::CodecSession::open(settings, format);
            if (!reopened) {
                common::log_error(encoder_prefix(settings) + reopened.error());
                return;
            }
            session = std::move(*reopened);
            // A new session starts a new stream: its first frame must be a
            // key frame, with parameter sets that may differ from the old ones.
            job.keyframe = true;
            std::lock_guard lock(mutex);
            parameter_sets = {};
        } else if (new_bitrate) {
            session.set_bitrate(settings.bitrate);
        }
        auto encoded = session.encode(job.frame, job.pts_ticks, job.keyframe);
        keep_spare(std::move(job.frame.pixels));
        if (!encoded) {
            if (common::should_emit_throttled_log("codec:encode", std::chrono::seconds(5))) {
                common::log_warn(encoder_prefix(settings) + encoded.error());
            }
            return;
        }
        std::lock_guard lock(mutex);
        for (EncodedFrame& frame : *encoded) {
            remember_parameter_sets_locked(frame);
            output.push_back(std::move(frame));
        }
    }

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return stopping || !queue.empty(); });
                if (stopping) {
                    return;
                }
                job = std::move(queue.front());
                queue.pop_front();
                busy = true;
            }
            changed.notify_all();
            try {
                encode_one(std::move(job));
            } catch (const std::exception& error) {
                common::log_error(encoder_prefix(config) + "Encoding failed: " + error.what());
            }
            {
                std::lock_guard lock(mutex);
                busy = false;
            }
            changed.notify_all();
        }
    }
};

AVAssetWriterEncoder::AVAssetWriterEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

common::Result<std::unique_ptr<AVAssetWriterEncoder>> AVAssetWriterEncoder::create(
    const AVAssetWriterEncoderConfig& config) {
    auto session = detail::CodecSession::open(config, EncoderInputFormat::Bgra8);
    if (!session) {
        return std::unexpected(std::move(session.error()));
    }
    auto impl = std::make_unique<Impl>(config, std::move(*session));
    Impl* raw = impl.get();
    impl->worker = common::OwnedThread("ov-encoder", [raw] { raw->run(); });
    return std::unique_ptr<AVAssetWriterEncoder>(new AVAssetWriterEncoder(std::move(impl)));
}

AVAssetWriterEncoder::~AVAssetWriterEncoder() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    if (impl_->worker.joinable()) {
        impl_->worker.join();
    }
}

common::Result<void> AVAssetWriterEncoder::encode_frame(CpuFrame frame) {
    if (frame.width < 1 || frame.height < 1 || frame.pixels.size() != cpu_frame_size(frame.format, frame.width, frame.height)) {
        std::string message = "Failed to encode frame: ";
        message += std::to_string(frame.pixels.size());
        message += " bytes do not make a ";
        message += std::to_string(frame.width);
        message += 'x';
        message += std::to_string(frame.height);
        message += frame.format == CpuPixelFormat::bgra ? " BGRA" : " NV12";
        message += " frame";
        return common::fail(std::move(message));
    }
    std::unique_lock lock(impl_->mutex);
    if (impl_->queue.size() >= kQueueDepth) {
        if (impl_->config.realtime) {
            const std::uint64_t drops = ++impl_->backpressure_drops;
            if (drops % 120 == 0) {
                common::log_warn(encoder_prefix(impl_->config) + "Backpressure: dropped " + std::to_string(drops) +
                                 " frame(s) waiting for the encoder");
            }
            if (impl_->spare_pixels.size() < kQueueDepth + 1) {
                impl_->spare_pixels.push_back(std::move(frame.pixels));
            }
            return {};
        }
        const bool room = impl_->changed.wait_for(lock, kCompletionLimit,
                                                  [this] { return impl_->queue.size() < kQueueDepth; });
        if (!room) {
            std::string message = "Encoder backpressure timeout waiting for frame completion (pts=";
            message += std::to_string(impl_->queue.back().pts_ticks);
            message += ')';
            return common::fail(std::move(message));
        }
    }
    Job job;
    job.pts_ticks = impl_->next_pts_locked();
    job.keyframe = std::exchange(impl_->force_keyframe_pending, false);
    job.frame = std::move(frame);
    impl_->queue.push_back(std::move(job));
    ++impl_->frame_count;
    lock.unlock();
    impl_->changed.notify_all();
    return {};
}

std::vector<EncodedFrame> AVAssetWriterEncoder::get_encoded_frames() {
    std::lock_guard lock(impl_->mutex);
    return std::exchange(impl_->output, {});
}

std::vector<std::uint8_t> AVAssetWriterEncoder::take_spare_pixels() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->spare_pixels.empty()) {
        return {};
    }
    std::vector<std::uint8_t> pixels = std::move(impl_->spare_pixels.back());
    impl_->spare_pixels.pop_back();
    return pixels;
}

std::optional<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> AVAssetWriterEncoder::get_sps_pps()
    const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->parameter_sets.sps || !impl_->parameter_sets.pps) {
        return std::nullopt;
    }
    return std::make_pair(*impl_->parameter_sets.sps, *impl_->parameter_sets.pps);
}

void AVAssetWriterEncoder::wait_for_completion() {
    std::unique_lock lock(impl_->mutex);
    const bool done = impl_->changed.wait_for(lock, kCompletionLimit,
                                              [this] { return impl_->queue.empty() && !impl_->busy; });
    if (!done) {
        common::log_warn(encoder_prefix(impl_->config) + "wait_for_completion timeout: " +
                         std::to_string(impl_->queue.size()) + " frame(s) still queued");
    }
}

void AVAssetWriterEncoder::force_keyframe() {
    std::lock_guard lock(impl_->mutex);
    impl_->force_keyframe_pending = true;
}

common::Result<void> AVAssetWriterEncoder::set_average_bitrate(std::uint32_t bitrate) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->config.bitrate == bitrate) {
        return {};
    }
    impl_->config.bitrate = bitrate;
    if (impl_->config.codec == VideoCodec::H264) {
        impl_->bitrate_pending = true;
    } else if (impl_->config.codec == VideoCodec::Hevc) {
        impl_->reopen_pending = true;
    }
    return {};
}

common::Result<void> AVAssetWriterEncoder::set_hevc_main10_profile(bool enabled) {
    if (config().codec != VideoCodec::Hevc) {
        return {};
    }
    return set_input_format(enabled ? EncoderInputFormat::P010Main10 : EncoderInputFormat::Bgra8);
}

common::Result<void> AVAssetWriterEncoder::set_input_format(EncoderInputFormat format) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->input_format == format) {
        return {};
    }
    if (format == EncoderInputFormat::P010Main10 && impl_->config.codec != VideoCodec::Hevc) {
        return common::fail("Failed to switch the encoder to 10-bit input: only HEVC encodes Main10");
    }
    impl_->input_format = format;
    impl_->reopen_pending = true;
    return {};
}

AVAssetWriterEncoderConfig AVAssetWriterEncoder::config() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->config;
}

EncoderInputFormat AVAssetWriterEncoder::input_format() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->input_format;
}

std::uint64_t AVAssetWriterEncoder::frame_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->frame_count;
}

std::uint64_t AVAssetWriterEncoder::backpressure_drops() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->backpressure_drops;
}

}  // namespace platform::codec
