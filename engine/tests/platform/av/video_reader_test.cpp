#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/av/test_clips.hpp"
#include "platform/av/video_reader.hpp"

namespace {

using platform::av::PictureFormat;
using platform::av::VideoReader;

struct Pixel {
    int r, g, b;
};

Pixel centre_of(const platform::av::Picture& picture) {
    const std::uint8_t* row = picture.planes[0].data + (picture.height / 2) * picture.planes[0].stride_bytes;
    const std::uint8_t* bgra = row + (picture.width / 2) * 4;
    return {bgra[2], bgra[1], bgra[0]};
}

std::unique_ptr<VideoReader> open(const std::filesystem::path& path, double start = 0.0, double length = 0.0,
                                  PictureFormat output = PictureFormat::Bgra8) {
    auto reader = VideoReader::open({path, output, start, length});
    EXPECT_TRUE(reader) << (reader ? "" : reader.error());
    return reader ? std::move(*reader) : nullptr;
}

TEST(VideoReader, EveryFrameCarriesItsOwnColourAndTime) {
    for (const auto& path : {test_clips::h264(), test_clips::hevc(), test_clips::prores()}) {
        SCOPED_TRACE(path.filename().string());
        auto reader = open(path);
        ASSERT_TRUE(reader);
        int count = 0;
        while (auto decoded = reader->pull_next()) {
            ASSERT_EQ(decoded->picture.format, PictureFormat::Bgra8);
            ASSERT_EQ(decoded->picture.width, 320u);
            EXPECT_NEAR(decoded->pts_secs, count / 25.0, 1e-6);
            const Pixel p = centre_of(decoded->picture);
            const test_clips::Rgb expected = test_clips::frame_colour(count);
            EXPECT_EQ(test_clips::nearest_frame(p.r, p.g, p.b), count);
            EXPECT_NEAR(p.r, expected.r, 2);
            EXPECT_NEAR(p.g, expected.g, 2);
            EXPECT_NEAR(p.b, expected.b, 2);
            ++count;
        }
        EXPECT_EQ(count, 50);
        EXPECT_EQ(reader->status(), platform::av::ReaderStatus::completed);
    }
}

TEST(VideoReader, StartsWithThePictureOnScreenAtTheStartAndStopsAtTheWindowEnd) {
    struct Case {
        double start, length;
        int first, last;
    };
    const Case cases[] = {
        {1.0, 0.0, 25, 49},   // a frame boundary
        {1.02, 0.0, 25, 49},  // mid-frame: frame 25 is on screen at 1.02 s
        {0.5, 0.2, 12, 17},   // 0.48 s is still on screen at 0.5 s; 0.72 s is past 0.7 s
        {0.0, 0.04, 0, 0},
    };
    for (const auto& path : {test_clips::h264(), test_clips::prores()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(path.filename().string() + " start " + std::to_string(c.start));
            auto reader = open(path, c.start, c.length);
            ASSERT_TRUE(reader);
            std::vector<int> frames;
            while (auto decoded = reader->pull_next()) frames.push_back(static_cast<int>(std::lround(decoded->pts_secs * 25)));
            ASSERT_FALSE(frames.empty());
            EXPECT_EQ(frames.front(), c.first);
            EXPECT_EQ(frames.back(), c.last);
            EXPECT_EQ(static_cast<int>(frames.size()), c.last - c.first + 1);
        }
    }
}

TEST(VideoReader, TenBitTwoPlaneOutputCarriesCodesInTheHighBits) {
    auto reader = open(test_clips::prores(), 0.0, 0.0, PictureFormat::P010);
    ASSERT_TRUE(reader);
    auto decoded = reader->pull_next();
    ASSERT_TRUE(decoded);
    const auto& picture = decoded->picture;
    ASSERT_EQ(picture.format, PictureFormat::P010);
    EXPECT_EQ(picture.planes[1].width, 160u);
    EXPECT_EQ(picture.planes[1].height, 120u);
    std::uint16_t luma;
    std::memcpy(&luma, picture.planes[0].data + 120 * picture.planes[0].stride_bytes + 160 * 2, 2);
    EXPECT_EQ(luma & 0x3F, 0) << "10-bit codes sit in the top bits";
    // Frame 0 is (40, 40, 40): video-range luma near 16 + 40·219/255 ≈ 50 (8-bit), ≈ 200 as a 10-bit code.
    EXPECT_NEAR(luma >> 6, 200, 2);
}

TEST(VideoReader, FilesWithoutAReadablePictureFailToOpen) {
    for (const auto& path : {test_clips::audio_only(), test_clips::truncated(), test_clips::not_a_video()}) {
        auto reader = VideoReader::open({path, PictureFormat::Bgra8, 0.0, 0.0});
        ASSERT_FALSE(reader) << path;
        EXPECT_TRUE(reader.error().starts_with("Failed to")) << reader.error();
    }
}

}  // namespace
