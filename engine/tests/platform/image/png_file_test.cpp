#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/image.hpp"

namespace {

class PngFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("orvane-png-file-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(PngFile, WrittenPixelsDecodeBackUnchangedWithTheirAlpha) {
    // 3x2, every texel different, alpha included: a swapped channel, a
    // flipped row or a dropped alpha would each show.
    const std::vector<std::uint8_t> rgba{
        255, 0,   0,   255, 0,  255, 0,  200, 0,  0,  255, 100,
        10,  20,  30,  40,  50, 60,  70, 80,  90, 100, 110, 0,
    };
    const auto path = folder_ / "small.png";
    const auto written = platform::image::write_png_file(path, {3, 2, rgba});
    ASSERT_TRUE(written) << written.error().cause;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr), 0) << image.message;
    EXPECT_EQ(decoded, rgba);
}

TEST_F(PngFile, AFileThatCannotBeCreatedIsReportedAtThatStep) {
    const std::vector<std::uint8_t> rgba{0, 0, 0, 255};
    const auto written = platform::image::write_png_file(folder_ / "no-such-folder" / "x.png", {1, 1, rgba});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, platform::image::PngError::Step::open_file);
    EXPECT_EQ(written.error().cause, "No such file or directory");
}

}  // namespace
