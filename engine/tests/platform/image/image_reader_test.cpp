#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <fstream>

#include "platform/image/image.hpp"

// The picture reader against files written by OpenImageIO's own writers:
// each format by its extension, every channel layout to RGBA, and the
// refusals (unknown extension, wrong contents, a picture too large).

namespace {

namespace fs = std::filesystem;

class ImageReader : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("orvane-image-reader-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A 3x2 picture: red, green, blue over white, grey, half-transparent
    // black, in as many channels as asked (grey takes the red samples).
    fs::path write(const std::string& name, int channels) {
        static constexpr std::uint8_t kRgba[6][4] = {{255, 0, 0, 255},     {0, 255, 0, 255},   {0, 0, 255, 255},
                                                     {255, 255, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 128}};
        std::vector<std::uint8_t> samples;
        for (const auto& pixel : kRgba) {
            if (channels == 1) samples.push_back(pixel[0]);
            if (channels == 2) samples.insert(samples.end(), {pixel[0], pixel[3]});
            if (channels >= 3) samples.insert(samples.end(), pixel, pixel + channels);
        }
        const fs::path path = folder / name;
        auto out = OIIO::ImageOutput::create(path.string());
        EXPECT_TRUE(out) << name;
        if (!out) return path;
        const OIIO::ImageSpec spec(3, 2, channels, OIIO::TypeDesc::UINT8);
        EXPECT_TRUE(out->open(path.string(), spec)) << out->geterror();
        EXPECT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, samples.data())) << out->geterror();
        out->close();
        return path;
    }
};

TEST_F(ImageReader, EachFormatByItsExtensionBecomesRgba) {
    struct Case {
        std::string file;
        int channels;
        int tolerance;  // lossy formats; below 0: a JPEG smears a 3x2 picture, so only alpha is exact
        std::vector<std::uint8_t> expected;
    };
    const std::vector<std::uint8_t> rgba = {255, 0,   0,   255, 0,   255, 0,   255, 0, 0, 255, 255,
                                            255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0,   128};
    const std::vector<std::uint8_t> rgb_opaque = {255, 0,   0,   255, 0,   255, 0,   255, 0, 0, 255, 255,
                                                  255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0,   255};
    const std::vector<std::uint8_t> grey = {255, 255, 255, 255, 0,   0,   0,   255, 0, 0, 0, 255,
                                            255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255};
    const std::vector<std::uint8_t> grey_alpha = {255, 255, 255, 255, 0,   0,   0,   255, 0, 0, 0, 255,
                                                  255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 128};
    const Case cases[] = {
        {"four.png", 4, 0, rgba},         {"three.PNG", 3, 0, rgb_opaque}, {"grey.png", 1, 0, grey},
        {"grey_alpha.png", 2, 0, grey_alpha}, {"picture.bmp", 3, 0, rgb_opaque}, {"picture.tga", 4, 0, rgba},
        {"picture.tif", 4, 0, rgba},      {"picture.tiff", 3, 0, rgb_opaque}, {"picture.ppm", 3, 0, rgb_opaque},
        {"picture.exr", 4, 1, rgba},      {"picture.jpg", 3, -1, rgb_opaque},
    };
    for (const Case& c : cases) {
        const fs::path path = write(c.file, c.channels);
        const auto size = platform::image::read_image_size(path);
        ASSERT_TRUE(size) << c.file << ": " << size.error();
        EXPECT_EQ(size->width_px, 3u) << c.file;
        EXPECT_EQ(size->height_px, 2u) << c.file;
        // Into a used buffer that still holds other bytes: none of them may show.
        const auto picture = platform::image::read_image_rgba8(path, 16, std::vector<std::uint8_t>(200, 0xAB));
        ASSERT_TRUE(picture) << c.file << ": " << picture.error();
        ASSERT_EQ(picture->pixels.size(), c.expected.size()) << c.file;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            if (c.tolerance < 0 && i % 4 != 3) continue;
            EXPECT_NEAR(picture->pixels[i], c.expected[i], std::max(c.tolerance, 0)) << c.file << " byte " << i;
        }
    }
}

// QOI and farbfeld files built byte by byte, each QOI operation once.
TEST_F(ImageReader, QoiAndFarbfeldAreReadByTheirOwnDecoders) {
    const std::vector<std::uint8_t> qoi = {
        'q', 'o', 'i', 'f', 0, 0, 0, 3, 0, 0, 0, 2, 4, 0,  // 3x2, RGBA
        0xFF, 10, 20, 30, 40,                              // RGBA
        0xFE, 200, 100, 50,                                // RGB, alpha kept
        0x72,                                              // DIFF: red +1, green -2, blue 0
        0xA5, 0xA3,                                        // LUMA: green +5, red +7, blue 0
        0x0C,                                              // INDEX 12: the first pixel again
        0xC0,                                              // RUN of 1
        0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<std::uint8_t> farbfeld = {
        'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd', 0, 0, 0, 2, 0, 0, 0, 1,  // 2x1
        0xFF, 0xFF, 0, 0, 0x80, 0x00, 0xFF, 0xFF,                        // 16 bits a channel
        0x01, 0x01, 0x02, 0x02, 0, 0, 0, 0};
    struct Case {
        std::string file;
        std::vector<std::uint8_t> bytes;
        std::uint32_t width;
        std::uint32_t height;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"picture.qoi", qoi, 3, 2,
         {10, 20, 30, 40, 200, 100, 50, 40, 201, 98, 50, 40, 208, 103, 50, 40, 10, 20, 30, 40, 10, 20, 30, 40}},
        {"picture.FF", farbfeld, 2, 1, {255, 0, 128, 255, 1, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        const fs::path path = folder / c.file;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    static_cast<std::streamsize>(c.bytes.size()));
        const auto size = platform::image::read_image_size(path);
        ASSERT_TRUE(size) << c.file << ": " << size.error();
        EXPECT_EQ(size->width_px, c.width) << c.file;
        EXPECT_EQ(size->height_px, c.height) << c.file;
        const auto picture = platform::image::read_image_rgba8(path, 16);
        ASSERT_TRUE(picture) << c.file << ": " << picture.error();
        EXPECT_EQ(picture->pixels, c.expected) << c.file;
        // Cut short, the data is refused rather than read past its end.
        const fs::path cut = folder / ("cut-" + c.file);
        std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                   static_cast<std::streamsize>(c.bytes.size() - 12));
        const auto short_picture = platform::image::read_image_rgba8(cut, 16);
        ASSERT_FALSE(short_picture) << c.file;
        EXPECT_NE(short_picture.error().find("ends early"), std::string::npos) << short_picture.error();
        EXPECT_EQ(platform::image::read_image_rgba8(path, 1).error(),
                  "the picture is " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                      ", larger than the largest texture (1)");
    }
}

TEST_F(ImageReader, RefusalsNameTheirCause) {
    const fs::path png = write("real.png", 4);
    const fs::path renamed = folder / "real.xyz";
    fs::copy_file(png, renamed);
    const fs::path bare = folder / "real";
    fs::copy_file(png, bare);
    const fs::path text = folder / "notes.png";
    std::ofstream(text) << "not a picture";
    const fs::path jpeg_named_png = folder / "photo.png";
    fs::copy_file(write("photo.jpg", 3), jpeg_named_png);

    struct Case {
        fs::path path;
        std::string error_start;
    };
    const Case cases[] = {
        {renamed, "unsupported picture format '.xyz'"},
        {bare, "the file name has no picture format extension"},
        {folder / "missing.png", ""},
        {text, ""},
        // Chosen by the extension, not by what the file holds.
        {jpeg_named_png, ""},
    };
    for (const Case& c : cases) {
        const auto size = platform::image::read_image_size(c.path);
        const auto picture = platform::image::read_image_rgba8(c.path, 16);
        ASSERT_FALSE(size) << c.path;
        ASSERT_FALSE(picture) << c.path;
        EXPECT_FALSE(picture.error().empty()) << c.path;
        EXPECT_TRUE(picture.error().starts_with(c.error_start)) << c.path << ": " << picture.error();
        EXPECT_EQ(size.error(), picture.error()) << c.path;
    }

    // Too large for the given side: refused from the header.
    const auto too_large = platform::image::read_image_rgba8(png, 2);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error(), "the picture is 3x2, larger than the largest texture (2)");
    EXPECT_TRUE(platform::image::read_image_rgba8(png, 3));
}

}  // namespace
