// Converted pictures reuse the buffers of pictures that were let go: after
// warm-up a run of conversions makes no new buffer, no picture still held is
// written over, and every picture has exactly the pixels a plain conversion
// into freshly allocated memory gives.
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/av/frame_convert.hpp"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

using platform::av::Picture;
using platform::av::PictureFormat;
using platform::av::detail::FrameConverter;

// One decoded picture of a moving pattern; `index` shifts it, so no two
// pictures of a run are alike.
platform::ffmpeg::FramePtr source_frame(AVPixelFormat format, int width, int height, int index) {
    platform::ffmpeg::FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    const bool deep = format == AV_PIX_FMT_YUV420P10LE;
    for (int plane = 0; plane < 3; ++plane) {
        const int plane_width = plane == 0 ? width : (width + 1) / 2;
        const int plane_height = plane == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < plane_height; ++y) {
            std::uint8_t* row = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
            for (int x = 0; x < plane_width; ++x) {
                const int value = 16 + (x * 5 + y * 3 + index * 11 + plane * 40) % 220;
                if (deep) {
                    reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(value * 4);
                } else {
                    row[x] = static_cast<std::uint8_t>(value);
                }
            }
        }
    }
    return frame;
}

AVPixelFormat target_of(PictureFormat output) {
    switch (output) {
        case PictureFormat::Nv12: return AV_PIX_FMT_NV12;
        case PictureFormat::P010: return AV_PIX_FMT_P010LE;
        case PictureFormat::Rgba8: return AV_PIX_FMT_RGBA;
        default: return AV_PIX_FMT_BGRA;
    }
}

// The visible bytes of every row of every plane.
using Rows = std::vector<std::vector<std::uint8_t>>;

Rows rows_of(const std::uint8_t* const data[4], const int linesize[4], AVPixelFormat format, int width, int height) {
    Rows rows;
    const int planes = av_pix_fmt_count_planes(format);
    for (int plane = 0; plane < planes; ++plane) {
        const int row_bytes = av_image_get_linesize(format, width, plane);
        const int plane_height = plane == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < plane_height; ++y) {
            const std::uint8_t* row = data[plane] + static_cast<std::ptrdiff_t>(y) * linesize[plane];
            rows.emplace_back(row, row + row_bytes);
        }
    }
    return rows;
}

Rows rows_of(const Picture& picture, AVPixelFormat format) {
    const std::uint8_t* data[4] = {picture.planes[0].data, picture.planes[1].data, nullptr, nullptr};
    const int linesize[4] = {picture.planes[0].stride_bytes, picture.planes[1].stride_bytes, 0, 0};
    return rows_of(data, linesize, format, static_cast<int>(picture.width), static_cast<int>(picture.height));
}

// The same conversion with the scaler's own calls into a buffer of its own.
Rows plain_conversion(const AVFrame& source, AVPixelFormat target) {
    const int flags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT;
    std::unique_ptr<SwsContext, platform::ffmpeg::ScaleContextFreer> scaler(
        sws_getContext(source.width, source.height, static_cast<AVPixelFormat>(source.format), source.width,
                       source.height, target, flags, nullptr, nullptr, nullptr));
    if (!scaler) return {};
    const int* coefficients = sws_getCoefficients(platform::av::detail::yuv_matrix_of(source));
    sws_setColorspaceDetails(scaler.get(), coefficients, 0, coefficients, target == AV_PIX_FMT_BGRA || target == AV_PIX_FMT_RGBA ? 1 : 0, 0,
                             1 << 16, 1 << 16);
    platform::ffmpeg::FramePtr out(av_frame_alloc());
    out->format = target;
    out->width = source.width;
    out->height = source.height;
    if (av_frame_get_buffer(out.get(), 0) < 0) return {};
    sws_scale(scaler.get(), source.data, source.linesize, 0, source.height, out->data, out->linesize);
    return rows_of(out->data, out->linesize, target, source.width, source.height);
}

struct PoolCase {
    const char* name;
    PictureFormat output;
    AVPixelFormat source;
    int width;
    int height;
};

void PrintTo(const PoolCase& test_case, std::ostream* out) { *out << test_case.name; }

class FramePool : public ::testing::TestWithParam<PoolCase> {};

TEST_P(FramePool, ReusesLetGoBuffersWithoutTouchingHeldPictures) {
    const PoolCase& test_case = GetParam();
    const AVPixelFormat target = target_of(test_case.output);
    // As many pictures as a decoder's queue and the render thread hold.
    constexpr std::size_t kHeld = 3;
    constexpr int kWarmUp = 6;
    constexpr int kRun = 40;
    FrameConverter converter(test_case.output);
    struct Held {
        Picture picture;
        Rows expected;
    };
    std::deque<Held> held;
    std::size_t after_warm_up = 0;
    std::set<const std::uint8_t*> warm_up_memory;
    for (int index = 0; index < kRun; ++index) {
        SCOPED_TRACE(index);
        auto source = source_frame(test_case.source, test_case.width, test_case.height, index);
        ASSERT_TRUE(source);
        const Rows expected = plain_conversion(*source, target);
        ASSERT_FALSE(expected.empty());
        auto picture = converter.convert(*source);
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(rows_of(*picture, target), expected);
        if (index < kWarmUp) {
            warm_up_memory.insert(picture->planes[0].data);
        } else {
            EXPECT_TRUE(warm_up_memory.contains(picture->planes[0].data)) << "a picture in memory not seen before";
        }
        held.push_back(Held{std::move(*picture), expected});
        if (held.size() > kHeld) {
            // Written over while still held would show here.
            EXPECT_EQ(rows_of(held.front().picture, target), held.front().expected);
            held.pop_front();
        }
        if (index + 1 == kWarmUp) after_warm_up = converter.buffers_allocated();
    }
    for (const Held& still : held) EXPECT_EQ(rows_of(still.picture, target), still.expected);
    EXPECT_GT(after_warm_up, 0u);
    EXPECT_EQ(converter.buffers_allocated(), after_warm_up);
    // One buffer per picture held at once, and one for the picture being made.
    EXPECT_LE(converter.buffers_allocated(), kHeld + 1);
}

TEST(FramePool, PicturesOutliveTheirConverter) {
    auto source = source_frame(AV_PIX_FMT_YUV420P, 34, 18, 1);
    ASSERT_TRUE(source);
    std::optional<Picture> picture;
    {
        FrameConverter converter(PictureFormat::Bgra8);
        picture = converter.convert(*source);
    }
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(rows_of(*picture, AV_PIX_FMT_BGRA), plain_conversion(*source, AV_PIX_FMT_BGRA));
}

TEST(FramePool, ANewPictureSizeStartsANewPool) {
    FrameConverter converter(PictureFormat::Bgra8);
    std::optional<Picture> small;
    std::optional<Picture> large;
    for (int index = 0; index < 4; ++index) {
        auto first = source_frame(AV_PIX_FMT_YUV420P, 32, 16, index);
        auto second = source_frame(AV_PIX_FMT_YUV420P, 66, 40, index);
        small = converter.convert(*first);
        large = converter.convert(*second);
        ASSERT_TRUE(small && large);
        EXPECT_EQ(rows_of(*small, AV_PIX_FMT_BGRA), plain_conversion(*first, AV_PIX_FMT_BGRA));
        EXPECT_EQ(rows_of(*large, AV_PIX_FMT_BGRA), plain_conversion(*second, AV_PIX_FMT_BGRA));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FramePool,
    ::testing::Values(PoolCase{"bgra_from_420", PictureFormat::Bgra8, AV_PIX_FMT_YUV420P, 64, 36},
                      PoolCase{"bgra_odd_width", PictureFormat::Bgra8, AV_PIX_FMT_YUV420P, 98, 54},
                      PoolCase{"rgba_from_10_bit", PictureFormat::Rgba8, AV_PIX_FMT_YUV420P10LE, 98, 54},
                      PoolCase{"half_float_request_gives_bgra", PictureFormat::Rgba16Half, AV_PIX_FMT_YUV420P, 48, 32},
                      PoolCase{"nv12_from_420", PictureFormat::Nv12, AV_PIX_FMT_YUV420P, 98, 54},
                      PoolCase{"p010_from_10_bit", PictureFormat::P010, AV_PIX_FMT_YUV420P10LE, 72, 40}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
