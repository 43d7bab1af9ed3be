#include "platform/av/audio_reader.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/stream_info.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace platform::av {

std::size_t bytes_per_sample(SampleKind kind) { return kind == SampleKind::Int16 ? 2 : 4; }

namespace {

AVSampleFormat sample_format_of(SampleKind kind) {
    switch (kind) {
        case SampleKind::Float32: return AV_SAMPLE_FMT_FLT;
        case SampleKind::Int32: return AV_SAMPLE_FMT_S32;
        case SampleKind::Int16: break;
    }
    return AV_SAMPLE_FMT_S16;
}

}  // namespace

struct AudioReader::Impl {
    detail::OpenedStream opened;
    ffmpeg::PacketPtr packet{av_packet_alloc()};
    ffmpeg::FramePtr frame{av_frame_alloc()};
    ffmpeg::ResamplerPtr resampler;
    AudioReaderOptions options;
    double start_secs = 0.0;
    double end_secs = std::numeric_limits<double>::infinity();
    double duration_secs = 0.0;
    // Output position in frames of the target rate, from the clip's start.
    std::optional<std::int64_t> next_output_frame;
    bool input_drained = false;
    bool resampler_flushed = false;
    ReaderStatus status = ReaderStatus::reading;
    std::string error;

    void fail(std::string message) {
        status = ReaderStatus::failed;
        error = std::move(message);
    }

    bool ensure_resampler(const AVFrame& source) {
        if (resampler) {
            return true;
        }
        AVChannelLayout output_layout;
        av_channel_layout_default(&output_layout, static_cast<int>(options.channels));
        AVChannelLayout input_layout;
        if (source.ch_layout.nb_channels > 0) {
            av_channel_layout_copy(&input_layout, &source.ch_layout);
        } else {
            av_channel_layout_default(&input_layout, 2);
        }
        // A mono source is spread to both sides at full level instead of
        // being mixed down by 3 dB; more channels than asked are mixed.
        SwrContext* raw = nullptr;
        int status_code = swr_alloc_set_opts2(&raw, &output_layout, sample_format_of(options.kind),
                                              static_cast<int>(options.sample_rate), &input_layout,
                                              static_cast<AVSampleFormat>(source.format), source.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input_layout);
        av_channel_layout_uninit(&output_layout);
        if (status_code < 0 || raw == nullptr) {
            fail("Failed to create audio resampler: " + ffmpeg::av_error_text(status_code));
            return false;
        }
        resampler.reset(raw);
        if (source.ch_layout.nb_channels == 1) {
            av_opt_set_double(raw, "center_mix_level", 1.0, 0);
            av_opt_set_double(raw, "rematrix_maxval", 1.0, 0);
        }
        status_code = swr_init(raw);
        if (status_code < 0) {
            fail("Failed to start audio resampler: " + ffmpeg::av_error_text(status_code));
            return false;
        }
        return true;
    }

    std::optional<AudioBlock> convert(const AVFrame* source) {
        const int in_frames = source != nullptr ? source->nb_samples : 0;
        const int capacity = swr_get_out_samples(resampler.get(), in_frames);
        if (capacity <= 0) {
            return std::nullopt;
        }
        AudioBlock block;
        block.sample_rate = options.sample_rate;
        block.channels = options.channels;
        block.kind = options.kind;
        const std::size_t frame_bytes = bytes_per_sample(options.kind) * options.channels;
        block.bytes.resize(static_cast<std::size_t>(capacity) * frame_bytes);
        std::uint8_t* out[] = {block.bytes.data()};
        const std::uint8_t** in = source != nullptr ? const_cast<const std::uint8_t**>(source->extended_data) : nullptr;
        const int produced = swr_convert(resampler.get(), out, capacity, in, in_frames);
        if (produced <= 0) {
            return std::nullopt;
        }
        block.frames = static_cast<std::size_t>(produced);
        block.bytes.resize(block.frames * frame_bytes);

        const std::int64_t first = *next_output_frame;
        *next_output_frame += produced;
        const double rate = options.sample_rate;
        const auto start_frame = static_cast<std::int64_t>(std::llround(start_secs * rate));
        const std::int64_t end_frame = std::isfinite(end_secs) ? static_cast<std::int64_t>(std::llround(end_secs * rate))
                                                               : std::numeric_limits<std::int64_t>::max();
        std::int64_t keep_from = std::max<std::int64_t>(start_frame - first, 0);
        std::int64_t keep_to = std::min<std::int64_t>(end_frame - first, produced);
        if (keep_to <= keep_from) {
            if (first + produced >= end_frame) {
                status = ReaderStatus::completed;
            }
            return AudioBlock{block.sample_rate, block.channels, block.kind, 0, 0.0, {}};
        }
        if (keep_to < produced) {
            status = ReaderStatus::completed;
        }
        block.bytes.erase(block.bytes.begin() + static_cast<std::ptrdiff_t>(keep_to) * static_cast<std::ptrdiff_t>(frame_bytes),
                          block.bytes.end());
        block.bytes.erase(block.bytes.begin(),
                          block.bytes.begin() + static_cast<std::ptrdiff_t>(keep_from) * static_cast<std::ptrdiff_t>(frame_bytes));
        block.frames = static_cast<std::size_t>(keep_to - keep_from);
        block.pts_secs = static_cast<double>(first + keep_from) / rate;
        return block;
    }
};

AudioReader::AudioReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioReader::~AudioReader() = default;

common::Result<std::unique_ptr<AudioReader>> AudioReader::open(const AudioReaderOptions& options) {
    if (options.sample_rate == 0 || options.channels == 0) {
        return common::fail("Failed to open audio reader: sample rate and channel count must not be 0");
    }
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    auto opened = detail::open_first_stream(options.path, AVMEDIA_TYPE_AUDIO);
    if (!opened) return common::fail(opened.error());
    impl->opened = std::move(*opened);
    if (!impl->packet || !impl->frame) return common::fail("Failed to allocate decoder buffers");
    if (impl->opened.format->duration != AV_NOPTS_VALUE && impl->opened.format->duration > 0) {
        impl->duration_secs = static_cast<double>(impl->opened.format->duration) / AV_TIME_BASE;
    }
    impl->start_secs = std::isfinite(options.start_secs) && options.start_secs > 0.0 ? options.start_secs : 0.0;
    if (std::isfinite(options.length_secs) && options.length_secs > 0.0) {
        impl->end_secs = impl->start_secs + options.length_secs;
    }
    detail::seek_to_preceding_key_frame(impl->opened, impl->start_secs);
    return std::unique_ptr<AudioReader>(new AudioReader(std::move(impl)));
}

std::optional<AudioBlock> AudioReader::pull_next() {
    Impl& impl = *impl_;
    while (impl.status == ReaderStatus::reading) {
        const int received = avcodec_receive_frame(impl.opened.decoder.get(), impl.frame.get());
        if (received < 0) {
            if (impl.input_drained) {
                if (impl.resampler && !impl.resampler_flushed && impl.next_output_frame) {
                    impl.resampler_flushed = true;
                    auto tail = impl.convert(nullptr);
                    if (tail && tail->frames > 0) {
                        return tail;
                    }
                }
                impl.status = ReaderStatus::completed;
                break;
            }
            const detail::FeedResult fed = detail::feed_decoder(impl.opened, *impl.packet, impl.error);
            if (fed == detail::FeedResult::failed) {
                impl.status = ReaderStatus::failed;
                break;
            }
            impl.input_drained = fed == detail::FeedResult::end_of_file;
            continue;
        }
        if (!impl.ensure_resampler(*impl.frame)) {
            av_frame_unref(impl.frame.get());
            break;
        }
        if (!impl.next_output_frame) {
            double pts = detail::stream_seconds(*impl.opened.stream, impl.frame->best_effort_timestamp);
            if (std::isfinite(pts) && impl.opened.stream->start_time != AV_NOPTS_VALUE) {
                pts -= detail::stream_seconds(*impl.opened.stream, impl.opened.stream->start_time);
            }
            impl.next_output_frame = std::isfinite(pts) ? std::llround(std::max(pts, 0.0) * impl.options.sample_rate) : 0;
        }
        auto block = impl.convert(impl.frame.get());
        av_frame_unref(impl.frame.get());
        if (block && block->frames > 0) {
            return block;
        }
    }
    return std::nullopt;
}

ReaderStatus AudioReader::status() const { return impl_->status; }
const std::string& AudioReader::error_text() const { return impl_->error; }
double AudioReader::duration_secs() const { return impl_->duration_secs; }

}  // namespace platform::av
