#include "presets/preset_manager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(PresetManager, CreatesPresetsFolderUnderHome) {
    const fs::path home = fs::path(testing::TempDir()) / "presets_home";
    fs::remove_all(home);
    fs::create_directories(home);
    auto manager = presets::PresetManager::create(home);
    ASSERT_TRUE(manager.has_value()) << manager.error();
    EXPECT_EQ(manager->presets_dir(), home / "Documents" / "Orvane" / "presets");
    EXPECT_TRUE(fs::is_directory(manager->presets_dir()));
}

TEST(PresetManager, FileInTheWayIsAnError) {
    const fs::path home = fs::path(testing::TempDir()) / "presets_blocked";
    fs::remove_all(home);
    fs::create_directories(home / "Documents" / "Orvane");
    std::ofstream(home / "Documents" / "Orvane" / "presets") << "not a folder";
    auto manager = presets::PresetManager::create(home);
    ASSERT_FALSE(manager.has_value());
    EXPECT_TRUE(manager.error().starts_with("Failed to create presets directory ")) << manager.error();
}

}  // namespace
