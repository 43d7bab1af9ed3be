// Clips made by the ffmpeg program with their matrix, range and bit depth
// tagged decode to the same RGB as ffmpeg's own exact conversion of the same
// file, and 100 % colour bars come back as 100 % colours.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/av/test_clips.hpp"
#include "platform/av/video_reader.hpp"

namespace {

namespace fs = std::filesystem;
using platform::av::PictureFormat;

struct ColourCase {
    const char* name;
    int width, height;
    std::string source;              // lavfi video source
    std::string encode_filter;       // how the source is turned into the clip's Y'CbCr, and its tags
    std::vector<std::string> encode; // codec
    const char* matrix;              // what the reference conversion reads the clip as
    const char* range;
    bool bars;                       // the picture is the eight 100 % bars
};

std::vector<ColourCase> cases() {
    const auto bars = [](int w, int h) {
        return "pal100bars=s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=25:d=0.12";
    };
    const auto pattern = [](int w, int h) {
        return "testsrc2=s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=25:d=0.12";
    };
    // Converts to the matrix, range and layout, and tags the pictures with
    // them (the encoders write the pictures' own tags).
    const auto tagged = [](const std::string& matrix, const std::string& tag, const std::string& range,
                           const std::string& layout) {
        return "scale=out_color_matrix=" + matrix + ":out_range=" + range + ",format=" + layout +
               ",setparams=colorspace=" + tag + ":color_primaries=" + (matrix == "bt709" ? "bt709" : "smpte170m") +
               ":color_trc=" + (matrix == "bt709" ? "bt709" : "smpte170m") + ":range=" + range;
    };
    const auto untagged = [](const std::string& matrix, const std::string& layout) {
        return "scale=out_color_matrix=" + matrix + ":out_range=tv,format=" + layout;
    };
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-qp", "0"};
    const std::vector<std::string> prores = {"-c:v", "prores_ks", "-profile:v", "2"};
    return {
        {"bt601_limited_8bit", 320, 240, bars(320, 240), tagged("bt601", "smpte170m", "tv", "yuv420p"), h264, "bt601", "tv", true},
        {"bt709_limited_8bit", 320, 240, bars(320, 240), tagged("bt709", "bt709", "tv", "yuv420p"), h264, "bt709", "tv", true},
        {"bt601_full_8bit", 320, 240, bars(320, 240), tagged("bt601", "smpte170m", "pc", "yuv420p"), h264, "bt601", "pc", true},
        {"bt709_full_8bit", 320, 240, bars(320, 240), tagged("bt709", "bt709", "pc", "yuv420p"), h264, "bt709", "pc", true},
        {"bt709_limited_10bit_prores", 320, 240, bars(320, 240), tagged("bt709", "bt709", "tv", "yuv422p10le"), prores,
         "bt709", "tv", true},
        {"bt601_limited_10bit_prores", 320, 240, bars(320, 240), tagged("bt601", "smpte170m", "tv", "yuv422p10le"),
         prores, "bt601", "tv", true},
        {"bt601_limited_10bit", 320, 240, bars(320, 240), tagged("bt601", "smpte170m", "tv", "yuv420p10le"), h264,
         "bt601", "tv", true},
        {"bt709_full_10bit", 320, 240, bars(320, 240), tagged("bt709", "bt709", "pc", "yuv420p10le"), h264, "bt709", "pc",
         true},
        {"bt709_limited_8bit_pattern", 320, 240, pattern(320, 240), tagged("bt709", "bt709", "tv", "yuv420p"), h264,
         "bt709", "tv", false},
        {"bt601_full_10bit_422_pattern", 320, 240, pattern(320, 240), tagged("bt601", "smpte170m", "pc", "yuv422p10le"),
         h264, "bt601", "pc", false},
        // Untagged clips: BT.601 below 720 lines, BT.709 from 720 lines up.
        {"untagged_small_is_bt601", 320, 240, bars(320, 240), untagged("bt601", "yuv420p"), h264, "bt601", "tv", true},
        {"untagged_hd_is_bt709", 1280, 720, bars(1280, 720), untagged("bt709", "yuv420p"), h264, "bt709", "tv", true},
    };
}

fs::path make_clip(const ColourCase& c) {
    const fs::path target = test_clips::cache_folder() / (std::string("colour-v1-") + c.name + ".mov");
    if (fs::exists(target)) return target;
    const fs::path partial = test_clips::cache_folder() / (".partial-" + std::to_string(getpid()) + "-" + c.name + ".mov");
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "lavfi", "-i", c.source, "-vf", c.encode_filter};
    argv.insert(argv.end(), c.encode.begin(), c.encode.end());
    argv.insert(argv.end(), {"-f", "mov", partial.string()});
    if (!test_clips::run(argv)) return {};
    fs::rename(partial, target);
    return target;
}

// ffmpeg's own conversion of the clip's first picture to BGRA, with exact
// rounding and the matrix and range given explicitly.
std::vector<std::uint8_t> reference_bgra(const fs::path& clip, const ColourCase& c) {
    const fs::path out = test_clips::cache_folder() / (".reference-" + std::to_string(getpid()) + "-" + c.name + ".bgra");
    const std::string filter = std::string("scale=in_color_matrix=") + c.matrix + ":in_range=" + c.range +
                               ":out_range=pc:flags=bilinear+accurate_rnd+full_chroma_int+bitexact,format=bgra";
    const bool ran = test_clips::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
                                      clip.string(), "-frames:v", "1", "-vf", filter, "-f", "rawvideo", out.string()});
    std::vector<std::uint8_t> bytes;
    if (ran) {
        std::ifstream in(out, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove(out);
    return bytes;
}

TEST(ClipColour, DecodesWithinTwoOfFfmpegsExactConversion) {
    for (const ColourCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path clip = make_clip(c);
        ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
        const std::vector<std::uint8_t> reference = reference_bgra(clip, c);
        ASSERT_EQ(reference.size(), static_cast<std::size_t>(c.width) * c.height * 4);

        auto reader = platform::av::VideoReader::open({clip, PictureFormat::Bgra8, 0.0, 0.0});
        ASSERT_TRUE(reader) << reader.error();
        auto decoded = (*reader)->pull_next();
        ASSERT_TRUE(decoded);
        const platform::av::Picture& picture = decoded->picture;
        ASSERT_EQ(picture.format, PictureFormat::Bgra8);
        ASSERT_EQ(picture.width, static_cast<std::uint32_t>(c.width));
        ASSERT_EQ(picture.height, static_cast<std::uint32_t>(c.height));

        int worst = 0;
        int worst_x = 0, worst_y = 0;
        for (int y = 0; y < c.height; ++y) {
            const std::uint8_t* got = picture.planes[0].data + static_cast<std::ptrdiff_t>(y) * picture.planes[0].stride_bytes;
            const std::uint8_t* want = reference.data() + static_cast<std::size_t>(y) * c.width * 4;
            for (int x = 0; x < c.width; ++x) {
                for (int channel = 0; channel < 3; ++channel) {
                    const int difference = std::abs(int(got[x * 4 + channel]) - int(want[x * 4 + channel]));
                    if (difference > worst) {
                        worst = difference;
                        worst_x = x;
                        worst_y = y;
                    }
                }
            }
        }
        EXPECT_LE(worst, 2) << "largest difference at " << worst_x << "," << worst_y;

        if (!c.bars) continue;
        // The eight bars at their centres: white, yellow, cyan, green, magenta, red, blue, black.
        const int expected[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
        const std::uint8_t* row = picture.planes[0].data + static_cast<std::ptrdiff_t>(c.height / 2) * picture.planes[0].stride_bytes;
        for (int bar = 0; bar < 8; ++bar) {
            const int x = (2 * bar + 1) * c.width / 16;
            const int rgb[3] = {row[x * 4 + 2], row[x * 4 + 1], row[x * 4 + 0]};
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR(rgb[channel], expected[bar][channel], 3) << "bar " << bar << " channel " << channel;
            }
        }
    }
}

// The renderer asks for RGBA, the order its textures store: the same
// conversion as BGRA (matrix, range, rounding), only the bytes of each pixel
// in the other order, so every check above holds for it too.
TEST(ClipColour, RgbaPicturesHoldTheBgraPicturesBytesInTheirOwnOrder) {
    for (const ColourCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path clip = make_clip(c);
        ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
        std::optional<platform::av::DecodedPicture> decoded[2];
        const PictureFormat layouts[2] = {PictureFormat::Bgra8, PictureFormat::Rgba8};
        for (int i = 0; i < 2; ++i) {
            auto reader = platform::av::VideoReader::open({clip, layouts[i], 0.0, 0.0});
            ASSERT_TRUE(reader) << reader.error();
            decoded[i] = (*reader)->pull_next();
            ASSERT_TRUE(decoded[i]);
            ASSERT_EQ(decoded[i]->picture.format, layouts[i]);
        }
        const platform::av::PicturePlane& bgra = decoded[0]->picture.planes[0];
        const platform::av::PicturePlane& rgba = decoded[1]->picture.planes[0];
        ASSERT_EQ(rgba.width, bgra.width);
        ASSERT_EQ(rgba.height, bgra.height);
        int mismatches = 0;
        for (std::uint32_t y = 0; y < rgba.height; ++y) {
            const std::uint8_t* from_bgra = bgra.data + static_cast<std::ptrdiff_t>(y) * bgra.stride_bytes;
            const std::uint8_t* from_rgba = rgba.data + static_cast<std::ptrdiff_t>(y) * rgba.stride_bytes;
            for (std::uint32_t x = 0; x < rgba.width; ++x) {
                const std::uint8_t* b = from_bgra + x * 4;
                const std::uint8_t* r = from_rgba + x * 4;
                if (r[0] != b[2] || r[1] != b[1] || r[2] != b[0] || r[3] != b[3]) {
                    if (mismatches++ == 0) {
                        ADD_FAILURE() << "first difference at " << x << "," << y << ": RGBA " << int(r[0]) << " "
                                      << int(r[1]) << " " << int(r[2]) << " " << int(r[3]) << ", BGRA "
                                      << int(b[0]) << " " << int(b[1]) << " " << int(b[2]) << " " << int(b[3]);
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
