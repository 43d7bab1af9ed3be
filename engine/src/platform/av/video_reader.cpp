#include "platform/av/video_reader.hpp"

#include <cmath>
#include <limits>

#include "platform/av/ffmpeg_io.hpp"
#include "platform/av/frame_convert.hpp"
#include "platform/av/planar_picture.hpp"
#include "platform/av/stream_info.hpp"

namespace platform::av {

struct VideoReader::Impl {
    detail::OpenedStream opened;
    ffmpeg::PacketPtr packet{av_packet_alloc()};
    ffmpeg::FramePtr frame{av_frame_alloc()};
    std::unique_ptr<detail::FrameConverter> converter;
    bool planar_yuv_accepted = false;
    double start_secs = 0.0;
    double end_secs = std::numeric_limits<double>::infinity();
    double fallback_frame_secs = 1.0 / 30.0;
    double duration_secs = 0.0;
    double frame_rate = 0.0;
    bool input_drained = false;
    ReaderStatus status = ReaderStatus::reading;
    std::string error;
    std::shared_ptr<const ReaderFaults> faults;
};

VideoReader::VideoReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoReader::~VideoReader() = default;

common::Result<std::unique_ptr<VideoReader>> VideoReader::open(const VideoReaderOptions& options) {
    auto impl = std::make_unique<Impl>();
    auto opened = detail::open_first_stream(options.path, AVMEDIA_TYPE_VIDEO);
    if (!opened) return common::fail(opened.error());
    impl->opened = std::move(*opened);
    if (!impl->packet || !impl->frame) return common::fail("Failed to allocate decoder buffers");
    // A reader that takes the decoder's planes still converts the layouts
    // the GPU does not, to BGRA8.
    impl->planar_yuv_accepted = options.output == PictureFormat::PlanarYuv;
    impl->converter = std::make_unique<detail::FrameConverter>(impl->planar_yuv_accepted ? PictureFormat::Bgra8
                                                                                           : options.output);
    const AVStream& stream = *impl->opened.stream;
    const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        impl->frame_rate = av_q2d(rate);
        impl->fallback_frame_secs = 1.0 / impl->frame_rate;
    }
    if (impl->opened.format->duration != AV_NOPTS_VALUE && impl->opened.format->duration > 0) {
        impl->duration_secs = static_cast<double>(impl->opened.format->duration) / AV_TIME_BASE;
    }
    impl->faults = options.faults;
    impl->start_secs = std::isfinite(options.start_secs) && options.start_secs > 0.0 ? options.start_secs : 0.0;
    if (std::isfinite(options.length_secs) && options.length_secs > 0.0) {
        impl->end_secs = impl->start_secs + options.length_secs;
    }
    detail::seek_to_preceding_key_frame(impl->opened, impl->start_secs);
    return std::unique_ptr<VideoReader>(new VideoReader(std::move(impl)));
}

std::optional<DecodedPicture> VideoReader::pull_next() {
    Impl& impl = *impl_;
    if (impl.faults && impl.faults->empty_reads.load()) return std::nullopt;
    const double fault_end = impl.faults ? impl.faults->end_at_secs.load() : 0.0;
    while (impl.status == ReaderStatus::reading) {
        if (avcodec_receive_frame(impl.opened.decoder.get(), impl.frame.get()) < 0) {
            if (impl.input_drained) {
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
        const AVStream& stream = *impl.opened.stream;
        const AVFrame& frame = *impl.frame;
        double pts = detail::stream_seconds(stream, frame.best_effort_timestamp);
        if (std::isfinite(pts) && stream.start_time != AV_NOPTS_VALUE) {
            pts -= detail::stream_seconds(stream, stream.start_time);
        }
        double frame_secs = frame.pkt_duration > 0 ? detail::stream_seconds(stream, frame.pkt_duration)
                                                    : impl.fallback_frame_secs;
        if (!(frame_secs > 0.0)) {
            frame_secs = impl.fallback_frame_secs;
        }
        constexpr double epsilon = 1e-6;
        if (std::isfinite(pts) && pts + frame_secs <= impl.start_secs + epsilon) {
            av_frame_unref(impl.frame.get());
            continue;
        }
        if (std::isfinite(pts) && (pts >= impl.end_secs - epsilon || (fault_end > 0.0 && pts >= fault_end - epsilon))) {
            av_frame_unref(impl.frame.get());
            impl.status = ReaderStatus::completed;
            break;
        }
        std::optional<Picture> picture;
        if (impl.planar_yuv_accepted) picture = detail::planar_yuv_picture(frame);
        if (!picture) picture = impl.converter->convert(frame);
        av_frame_unref(impl.frame.get());
        if (!picture) {
            impl.status = ReaderStatus::failed;
            impl.error = "Failed to convert a decoded picture";
            break;
        }
        return DecodedPicture{std::move(*picture), pts};
    }
    return std::nullopt;
}

bool VideoReader::rewind(double start_secs, double length_secs) {
    Impl& impl = *impl_;
    impl.start_secs = std::isfinite(start_secs) && start_secs > 0.0 ? start_secs : 0.0;
    impl.end_secs = std::isfinite(length_secs) && length_secs > 0.0 ? impl.start_secs + length_secs
                                                                    : std::numeric_limits<double>::infinity();
    av_frame_unref(impl.frame.get());
    if (!detail::seek_to_key_frame_at_or_before(impl.opened, impl.start_secs)) {
        impl.status = ReaderStatus::failed;
        impl.error = "Failed to seek the clip back";
        return false;
    }
    impl.input_drained = false;
    impl.status = ReaderStatus::reading;
    impl.error.clear();
    return true;
}

ReaderStatus VideoReader::status() const { return impl_->status; }
const std::string& VideoReader::error_text() const { return impl_->error; }
double VideoReader::frame_rate() const { return impl_->frame_rate; }
double VideoReader::duration_secs() const { return impl_->duration_secs; }
std::size_t VideoReader::buffers_allocated() const { return impl_->converter->buffers_allocated(); }

}  // namespace platform::av
