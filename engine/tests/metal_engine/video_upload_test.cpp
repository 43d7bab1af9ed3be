// Decoded pictures uploaded on the render thread: plane textures per layout,
// texture reuse, refused layouts, the decoder's own planes converted on the
// GPU, and a real clip drawn by a layer.
#include "engine_fixture.hpp"
#include "support/wait_until.hpp"
#include "metal_engine/video/video_decoder_backend.hpp"
#include "metal_engine/video/video_frame.hpp"
#include "metal_engine/video/video_output_format.hpp"
#include "metal_engine/video_upload.hpp"
#include "platform/av/test_clips.hpp"
#include "platform/av/video_reader.hpp"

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
    cases.push_back({"RGBA8",
                     frame_of(PictureFormat::Rgba8, 2, 2,
                              {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 10, 11, 12, 13, 14, 15, 16, 17, 9, 9, 9, 9}, 12, 2, 2}}),
                     platform::gpu::PixelFormat::rgba8,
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

// Decoders hand over BGRA or RGBA bytes; either way a layer shows the
// picture's own colours, red never traded for blue.
TEST_F(VideoUploadTest, BothByteOrdersShowTheirColoursOnALayer) {
    struct Case {
        PictureFormat format;
        std::array<std::uint8_t, 4> pixel;  // in the layout's byte order
        std::array<int, 4> shown;            // R G B A
    };
    const Case cases[] = {
        {PictureFormat::Bgra8, {0, 0, 255, 255}, {255, 0, 0, 255}},
        {PictureFormat::Rgba8, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {PictureFormat::Bgra8, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {PictureFormat::Rgba8, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {PictureFormat::Rgba8, {20, 140, 230, 255}, {20, 140, 230, 255}},
    };
    for (const auto& c : cases) {
        Bytes pixels;
        for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        auto uploaded = uploader.upload(frame_of(c.format, 2, 2, {{pixels, 8, 2, 2}}));
        ASSERT_TRUE(uploaded) << uploaded.error();
        CompositorLayer layer;
        layer.content = content::Texture{uploaded->texture};
        layer.content_width = layer.content_height = 2;
        auto composed = state().pgm_compositor->composite(std::vector{layer}, 0.0f);
        ASSERT_TRUE(composed);
        expect_pixel(pixel(*composed, 10, 10), c.shown, 1,
                     std::string(c.format == PictureFormat::Rgba8 ? "RGBA" : "BGRA") + " bytes " +
                         std::to_string(c.pixel[0]) + "," + std::to_string(c.pixel[1]) + "," +
                         std::to_string(c.pixel[2]));
    }
}

// A clip of the test pattern (sharp colour edges, gradients, moving shapes)
// in one pixel layout, made by ffmpeg and cached with the decoder tests' clips.
std::filesystem::path pattern_clip(const std::string& name, const std::string& size,
                                   const std::vector<std::string>& encode) {
    const auto target = test_clips::cache_folder() / name;
    if (std::filesystem::exists(target)) return target;
    const auto partial = test_clips::cache_folder() / (".partial-" + std::to_string(getpid()) + "-" + name);
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f",     "lavfi",        "-i",        "testsrc2=s=" + size + ":r=25:d=1"};
    argv.insert(argv.end(), encode.begin(), encode.end());
    argv.insert(argv.end(), {"-f", name.ends_with(".mov") ? "mov" : "mp4", partial.string()});
    if (!test_clips::run(argv)) return {};
    std::filesystem::rename(partial, target);
    return target;
}

std::optional<platform::av::Picture> first_picture(const std::filesystem::path& path, PictureFormat output) {
    auto reader = platform::av::VideoReader::open({path, output, 0.0, 0.0});
    EXPECT_TRUE(reader) << (reader ? "" : reader.error());
    if (!reader) return std::nullopt;
    auto decoded = (*reader)->pull_next();
    if (!decoded) return std::nullopt;
    return std::move(decoded->picture);
}

TEST_F(VideoUploadTest, DecodedPlanesConvertOnTheGpuToTheCpuConversionsPixels) {
    // The CPU conversion rounds exactly from 15-bit intermediates, the GPU
    // from floats: the two may differ by a code on a channel, and by two where
    // interpolated chroma falls halfway between codes at a colour edge.
    constexpr int kTolerance = 2;
    struct Case {
        const char* name;
        std::string file;
        std::string size;
        std::vector<std::string> encode;
        PictureFormat handed_over;  // full range stays converted on the CPU
        int bit_depth;
    };
    const std::vector<Case> cases = {
        {"ProRes 4:2:2 10-bit, BT.709 by its height",
         "pattern_prores422_720p.mov",
         "1280x720",
         {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"},
         PictureFormat::PlanarYuv,
         10},
        {"H.264 4:2:2 10-bit, BT.601 by its height",
         "pattern_h264_422p10.mp4",
         "96x54",
         {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv422p10le"},
         PictureFormat::PlanarYuv,
         10},
        {"H.264 4:4:4 8-bit, BT.2020 tagged",
         "pattern_h264_444p_bt2020.mp4",
         "96x54",
         {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv444p", "-colorspace", "bt2020nc"},
         PictureFormat::PlanarYuv,
         8},
        {"H.264 4:2:2 8-bit, BT.709 tagged",
         "pattern_h264_422p_bt709.mp4",
         "96x54",
         {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv422p", "-colorspace", "bt709"},
         PictureFormat::PlanarYuv,
         8},
        {"H.264 4:2:0 8-bit, BT.601 by its height",
         "pattern_h264_420p.mp4",
         "98x54",
         {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"},
         PictureFormat::PlanarYuv,
         8},
        {"H.264 4:2:0 10-bit, BT.709 tagged",
         "pattern_h264_420p10_bt709.mp4",
         "96x54",
         {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p10le", "-colorspace", "bt709"},
         PictureFormat::PlanarYuv,
         10},
        {"H.264 4:4:4 full range",
         "pattern_h264_yuvj444p.mp4",
         "96x54",
         {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuvj444p"},
         PictureFormat::Bgra8,
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = pattern_clip(c.file, c.size, c.encode);
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make the clip";
        auto converted_on_cpu = first_picture(path, PictureFormat::Bgra8);
        auto planes = first_picture(path, PictureFormat::PlanarYuv);
        ASSERT_TRUE(converted_on_cpu && planes);
        ASSERT_EQ(planes->format, c.handed_over);
        if (c.handed_over == PictureFormat::PlanarYuv) EXPECT_EQ(planes->yuv.bit_depth, c.bit_depth);

        auto cpu_frame = video::VideoFrame::from_picture(*converted_on_cpu, 0.5);
        auto planar_frame = video::VideoFrame::from_picture(*planes, 0.5);
        ASSERT_TRUE(cpu_frame && planar_frame);
        PictureUploader planar_uploader{engine().shared_device()};
        auto from_cpu = uploader.upload(*cpu_frame);
        auto from_planes = planar_uploader.upload(*planar_frame);
        ASSERT_TRUE(from_cpu) << from_cpu.error();
        ASSERT_TRUE(from_planes) << from_planes.error();
        ASSERT_TRUE(from_planes->texture);
        EXPECT_EQ(from_planes->texture->format(), platform::gpu::PixelFormat::bgra8);
        EXPECT_EQ(planar_uploader.texture_set_count(), 1u);
        // The render pass sees the same frame either way.
        EXPECT_EQ(from_planes->width, from_cpu->width);
        EXPECT_EQ(from_planes->height, from_cpu->height);
        EXPECT_EQ(from_planes->primaries, from_cpu->primaries);
        EXPECT_EQ(from_planes->transfer, from_cpu->transfer);
        EXPECT_EQ(from_planes->yuv_bit_depth, from_cpu->yuv_bit_depth);
        EXPECT_EQ(from_planes->yuv_full_range, from_cpu->yuv_full_range);

        const Bytes expected = from_cpu->texture->read_pixels();
        const Bytes actual = from_planes->texture->read_pixels();
        ASSERT_EQ(actual.size(), expected.size());
        int largest = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            const int difference = std::abs(int(actual[i]) - int(expected[i]));
            if (difference > largest) {
                largest = difference;
                at = i;
            }
        }
        const std::size_t pixel_index = at / 4;
        EXPECT_LE(largest, kTolerance) << "at pixel (" << pixel_index % from_cpu->width << ", "
                                       << pixel_index / from_cpu->width << ") channel " << at % 4;
    }
}

TEST_F(VideoUploadTest, ALayerShowingAClipShowsTheDecodedFrame) {
    struct Case {
        const char* name;
        std::filesystem::path path;
        bool planar_yuv_accepted;  // the ProRes clip's 4:2:2 planes then reach the GPU unconverted
    };
    for (const auto& c : {Case{"H.264 converted on the CPU", test_clips::h264(), false},
                          Case{"ProRes converted on the GPU", test_clips::prores(), true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty()) << "ffmpeg could not make the test clip";
        auto decoder = video::MetalVideoDecoder::new_with_hints(
            decoder_threads, c.path, std::nullopt, std::nullopt, std::nullopt, nullptr, {},
            std::make_shared<video::VideoOutputFormat>(video::VideoSwitches{}, c.planar_yuv_accepted));
        ASSERT_TRUE(decoder) << decoder.error();
        auto backend = std::make_shared<video::VideoDecoderBackend>(video::VideoDecoderBackend::av_foundation(std::move(*decoder)));
        ASSERT_TRUE(support::wait_until([&] { return backend->width() != 0; }, kDeadline, support::kYieldOnly));
        backend->seek(1.2);  // frame 30 of the clip, shown while paused
        auto source = std::make_shared<VideoUploadSource>(backend, engine().shared_device());
        state().videos.clear();
        state().current_frames.clear();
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
}

}  // namespace
}  // namespace metal_engine::testing
