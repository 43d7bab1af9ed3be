// Decoded pictures uploaded on the render thread: plane textures per layout,
// texture reuse, refused layouts, and a real clip drawn by a layer.
#include "engine_fixture.hpp"
#include "support/wait_until.hpp"
#include "metal_engine/video/video_decoder_backend.hpp"
#include "metal_engine/video/video_frame.hpp"
#include "metal_engine/video_upload.hpp"
#include "platform/av/test_clips.hpp"

namespace metal_engine::testing {
namespace {

using platform::av::Picture;
using platform::av::PictureFormat;
using Bytes = std::vector<std::uint8_t>;

// Far beyond what a decoder thread needs; reaching it fails the case.
constexpr std::chrono::milliseconds kDeadline{10000};

struct PlaneBytes {
    Bytes bytes;
    int stride_bytes;
    std::uint32_t width;
    std::uint32_t height;
};

// A picture over its own copy of the plane bytes.
video::VideoFrame frame_of(PictureFormat format, std::uint32_t width, std::uint32_t height,
                           std::vector<PlaneBytes> planes, bool full_range = false, double timestamp = 1.5) {
    auto storage = std::make_shared<std::vector<Bytes>>();
    Picture picture;
    picture.format = format;
    picture.width = width;
    picture.height = height;
    picture.colour.full_range = full_range;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        storage->push_back(planes[i].bytes);
        picture.planes[i] = {storage->back().data(), planes[i].stride_bytes, planes[i].width, planes[i].height};
    }
    picture.storage = storage;
    auto frame = video::VideoFrame::from_picture(std::move(picture), timestamp);
    EXPECT_TRUE(frame);
    return std::move(*frame);
}

video::VideoFrame bgra_frame(std::uint32_t width, std::uint32_t height) {
    return frame_of(PictureFormat::Bgra8, width, height, {{Bytes(width * height * 4, 200), int(width * 4), width, height}});
}

// 16-bit little-endian samples holding 10-bit codes in their high bits.
Bytes p010_samples(std::initializer_list<int> codes) {
    Bytes bytes;
    for (int code : codes) {
        const int value = code << 6;
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    return bytes;
}

class VideoUploadTest : public EngineTest {
protected:
    // The shared engine lets go of the test's clips before their threads'
    // owner ends.
    void TearDown() override { state().videos.clear(); }

    video::DecoderThreads decoder_threads;
    PictureUploader uploader{engine().shared_device()};
};

TEST_F(VideoUploadTest, EachLayoutLandsInItsPlaneTexturesWithRowPaddingDropped) {
    struct Case {
        const char* name;
        video::VideoFrame frame;
        platform::gpu::PixelFormat first_format;
        Bytes first_pixels;
        std::optional<platform::gpu::PixelFormat> second_format;
        Bytes second_pixels;
        std::uint8_t bit_depth;
    };
    std::vector<Case> cases;
    // Rows padded to 12 bytes; the padding (9s) must not reach the texture.
    cases.push_back({"BGRA8",
                     frame_of(PictureFormat::Bgra8, 2, 2,
                              {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 10, 11, 12, 13, 14, 15, 16, 17, 9, 9, 9, 9}, 12, 2, 2}}),
                     platform::gpu::PixelFormat::bgra8,
                     {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17},
                     std::nullopt,
                     {},
                     0});
    cases.push_back({"NV12",
                     frame_of(PictureFormat::Nv12, 4, 2,
                              {{{16, 17, 18, 19, 9, 9, 20, 21, 22, 23, 9, 9}, 6, 4, 2}, {{100, 200, 101, 201}, 4, 2, 1}},
                              true),
                     platform::gpu::PixelFormat::r8,
                     {16, 17, 18, 19, 20, 21, 22, 23},
                     platform::gpu::PixelFormat::rg8,
                     {100, 200, 101, 201},
                     8});
    cases.push_back({"P010",
                     frame_of(PictureFormat::P010, 2, 2,
                              {{p010_samples({64, 940, 502, 1}), 4, 2, 2}, {p010_samples({512, 960}), 4, 1, 1}}),
                     platform::gpu::PixelFormat::r16,
                     p010_samples({64, 940, 502, 1}),
                     platform::gpu::PixelFormat::rg16,
                     p010_samples({512, 960}),
                     10});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto uploaded = uploader.upload(c.frame);
        ASSERT_TRUE(uploaded) << uploaded.error();
        const platform::gpu::TexturePtr& first = c.second_format ? uploaded->luma : uploaded->texture;
        ASSERT_TRUE(first);
        EXPECT_EQ(first->format(), c.first_format);
        EXPECT_EQ(first->read_pixels(), c.first_pixels);
        EXPECT_EQ(uploaded->has_planes(), c.second_format.has_value());
        if (c.second_format) {
            EXPECT_EQ(uploaded->chroma->format(), *c.second_format);
            EXPECT_EQ(uploaded->chroma->read_pixels(), c.second_pixels);
            EXPECT_FALSE(uploaded->texture);
        }
        EXPECT_EQ(uploaded->width, c.frame.width());
        EXPECT_EQ(uploaded->yuv_bit_depth, c.bit_depth);
        EXPECT_EQ(uploaded->yuv_full_range, c.frame.yuv_full_range());
        EXPECT_DOUBLE_EQ(uploaded->timestamp, 1.5);
    }
}

TEST_F(VideoUploadTest, TexturesAreReusedOnlyOnceNothingElseHoldsThem) {
    const auto frame = bgra_frame(4, 4);
    const platform::gpu::Texture* first = nullptr;
    {
        auto uploaded = uploader.upload(frame);
        ASSERT_TRUE(uploaded);
        first = uploaded->texture.get();
    }
    auto again = uploader.upload(frame);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->texture.get(), first) << "a released texture is written again";

    // Held frames (shown, previous for blending) are never overwritten.
    std::vector<RenderVideoFrame> held{*again};
    for (int i = 0; i < 3; ++i) {
        auto next = uploader.upload(frame);
        ASSERT_TRUE(next);
        for (const auto& frame_held : held) EXPECT_NE(next->texture, frame_held.texture);
        held.push_back(*next);
    }
    EXPECT_EQ(uploader.texture_set_count(), 3u) << "at most three sets are kept";

    auto resized = uploader.upload(bgra_frame(2, 2));
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->texture->width(), 2u);
    EXPECT_EQ(uploader.texture_set_count(), 1u) << "a new size starts a new pool";
    EXPECT_EQ(held.front().texture->width(), 4u) << "frames still held keep their textures";
}

TEST_F(VideoUploadTest, PlanesWhoseRowsDoNotFitTheirPitchAreRefused) {
    const std::vector<std::pair<const char*, video::VideoFrame>> cases = [] {
        std::vector<std::pair<const char*, video::VideoFrame>> list;
        list.emplace_back("pitch shorter than a row", frame_of(PictureFormat::Bgra8, 2, 2, {{Bytes(16), 4, 2, 2}}));
        list.emplace_back("pitch not a whole number of pixels",
                          frame_of(PictureFormat::Bgra8, 2, 2, {{Bytes(20), 10, 2, 2}}));
        return list;
    }();
    for (const auto& [name, frame] : cases) {
        auto uploaded = uploader.upload(frame);
        ASSERT_FALSE(uploaded) << name;
        EXPECT_TRUE(uploaded.error().starts_with("Failed to upload video frame")) << uploaded.error();
    }
}

TEST_F(VideoUploadTest, TenBitCodesDrawAtTheirLevels) {
    struct Case {
        int luma_code;
        int expected;
    };
    for (const auto [luma_code, expected] : {Case{940, 255}, Case{502, 127}, Case{64, 0}}) {
        const Bytes luma = p010_samples({luma_code, luma_code, luma_code, luma_code});
        auto uploaded = uploader.upload(
            frame_of(PictureFormat::P010, 2, 2, {{luma, 4, 2, 2}, {p010_samples({512, 512}), 4, 1, 1}}));
        ASSERT_TRUE(uploaded);
        CompositorLayer layer;
        layer.content = content::VideoNv12{uploaded->luma, uploaded->chroma};
        layer.content_width = layer.content_height = 2;
        layer.yuv_bit_depth = uploaded->yuv_bit_depth;
        auto composed = state().pgm_compositor->composite(std::vector{layer}, 0.0f);
        ASSERT_TRUE(composed);
        expect_pixel(pixel(*composed, 10, 10), {expected, expected, expected, 255}, 1,
                     "luma code " + std::to_string(luma_code));
    }
}

TEST_F(VideoUploadTest, ALayerShowingAClipShowsTheDecodedFrame) {
    const auto path = test_clips::h264();
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make the test clip";
    auto decoder = video::MetalVideoDecoder::new_with_hints(decoder_threads, path, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(decoder) << decoder.error();
    auto backend = std::make_shared<video::VideoDecoderBackend>(video::VideoDecoderBackend::av_foundation(std::move(*decoder)));
    ASSERT_TRUE(support::wait_until([&] { return backend->width() != 0; }, kDeadline, support::kYieldOnly));
    backend->seek(1.2);  // frame 30 of the clip, shown while paused
    auto source = std::make_shared<VideoUploadSource>(backend, engine().shared_device());
    state().videos["clip"] = source;
    Layer layer;
    layer.id = "v";
    layer.source = sources::Video{"clip"};
    engine().set_layers_dual({layer}, {});

    ASSERT_TRUE(support::wait_until([&] {
        EXPECT_TRUE(render_at(0.0));
        return state().current_frames.contains("clip");
    }, kDeadline, support::kYieldOnly));
    const auto shown = pixel(engine().get_composite_texture(), kWidth / 2, kHeight / 2);
    EXPECT_EQ(test_clips::nearest_frame(shown[0], shown[1], shown[2]), 30);
    EXPECT_EQ(shown[3], 255);

    // Paused after the seek: no new frame, so nothing is taken or uploaded.
    EXPECT_FALSE(source->get_current_frame());
    EXPECT_EQ(source->uploader().texture_set_count(), 1u);
}

}  // namespace
}  // namespace metal_engine::testing
