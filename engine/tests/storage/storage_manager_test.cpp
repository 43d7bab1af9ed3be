#include "storage/storage_manager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / name;
    fs::remove_all(dir);
    return dir;
}

TEST(StorageManager, DefaultDirFollowsHome) {
    EXPECT_EQ(storage::StorageManager::default_storage_dir("/home/show"), fs::path("/home/show/Documents/ORVANE/media"));
    EXPECT_EQ(storage::StorageManager::default_storage_dir(""), fs::path("./media_storage"));
    EXPECT_EQ(storage::StorageManager::default_storage_dir(std::nullopt), fs::path("./media_storage"));
}

TEST(StorageManager, CreatesRootAndThumbnails) {
    const fs::path root = fresh_dir("storage_root") / "nested" / "media";
    auto manager = storage::StorageManager::create(root);
    ASSERT_TRUE(manager.has_value()) << manager.error();
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_directory(root / "thumbnails"));
    // A second start finds everything in place.
    EXPECT_TRUE(storage::StorageManager::create(root).has_value());
}

TEST(StorageManager, FileInTheWayIsAnError) {
    const fs::path base = fresh_dir("storage_blocked");
    fs::create_directories(base);
    std::ofstream(base / "media") << "not a folder";
    auto manager = storage::StorageManager::create(base / "media");
    ASSERT_FALSE(manager.has_value());
    EXPECT_TRUE(manager.error().starts_with("Failed to create directory ")) << manager.error();
}

}  // namespace
