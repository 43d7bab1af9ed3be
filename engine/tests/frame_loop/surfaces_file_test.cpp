#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame_loop/surfaces_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_text(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class SurfaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvane-surfaces-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    const std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

TEST_F(SurfaceFileTest, WritesOneLineOnlyWhenTheContentChanges) {
    const fs::path path = dir_ / "veltrane_surfaces.txt";
    engine::SharedSurfaceFileWriter writer(path);
    EXPECT_TRUE(writer.publish({42, 43, 1920, 1080}, now_));
    EXPECT_EQ(read_text(path), "42,43,1920,1080\n");
    EXPECT_FALSE(writer.publish({42, 43, 1920, 1080}, now_ + 1s));
    EXPECT_TRUE(writer.publish({44, 45, 640, 360}, now_ + 2s));
    EXPECT_EQ(read_text(path), "44,45,640,360\n");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SurfaceFileTest, FailedWriteIsNotRememberedAndIsTriedAgain) {
    const fs::path folder = dir_ / "later";
    const fs::path path = folder / "veltrane_surfaces.txt";
    engine::SharedSurfaceFileWriter writer(path);
    EXPECT_FALSE(writer.publish({1, 2, 640, 360}, now_));
    EXPECT_FALSE(writer.last_written().has_value());
    fs::create_directory(folder);
    EXPECT_TRUE(writer.publish({1, 2, 640, 360}, now_ + 1s));
    EXPECT_EQ(read_text(path), "1,2,640,360\n");
}

TEST_F(SurfaceFileTest, PlantedLinkIsReplacedNotFollowed) {
    const fs::path victim = dir_ / "victim.txt";
    std::ofstream(victim) << "keep";
    const fs::path path = dir_ / "veltrane_surfaces.txt";
    fs::create_symlink(victim, path);
    engine::SharedSurfaceFileWriter writer(path);
    EXPECT_TRUE(writer.publish({7, 8, 640, 360}, now_));
    EXPECT_EQ(read_text(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(read_text(path), "7,8,640,360\n");
}

}  // namespace
