#include "presets/preset_manager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

// A screen rename carried into the saved presets: which references move,
// which files are rewritten, and that every rewrite replaces a whole file.

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json screen_layer(const std::string& id) {
    return json{{"id", "L1"}, {"source", {{"type", "screen"}, {"source_screen_id", id}, {"source_bus", "pgm"}}}};
}
json solid_layer() { return json{{"id", "L2"}, {"source", {{"type", "solid"}, {"color", {1, 0, 0, 1}}}}}; }

struct RenameCase {
    const char* name;
    json preset;
    std::size_t references;  // rewrites expected; 0: the file is left as it was
    json expected;           // the preset afterwards, without its modification time
};
void PrintTo(const RenameCase& test_case, std::ostream* out) { *out << test_case.name; }

class ScreenRename : public ::testing::TestWithParam<RenameCase> {
protected:
    ScreenRename() {
        home = fs::path(testing::TempDir()) / ("preset_rename_" + std::string(GetParam().name));
        fs::remove_all(home);
        fs::create_directories(home);
    }
    ~ScreenRename() override { fs::remove_all(home); }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path home;
};

TEST_P(ScreenRename, RewritesOnlyWhatNamesTheOldScreen) {
    auto manager = presets::PresetManager::create(home);
    ASSERT_TRUE(manager.has_value()) << manager.error();
    const fs::path file = manager->presets_dir() / "show.json";
    const std::string original = GetParam().preset.dump(2);
    std::ofstream(file) << original;
    // Neither of these is a preset the rename may touch or stumble on.
    std::ofstream(manager->presets_dir() / "broken.json") << "{\"metadata\":";
    std::ofstream(manager->presets_dir() / "notes.txt") << R"({"metadata":{"screen_ids":["side"]}})";

    const auto counts = manager->rename_screen_references(" side ", "stage ");

    ASSERT_TRUE(counts.has_value()) << counts.error();
    EXPECT_EQ(counts->references, GetParam().references);
    EXPECT_EQ(counts->presets, GetParam().references > 0 ? 1u : 0u);
    if (GetParam().references == 0) {
        EXPECT_EQ(read(file), original);
    } else {
        json written = json::parse(read(file));
        ASSERT_TRUE(written["metadata"]["modified_at"].is_string());
        EXPECT_NE(written["metadata"]["modified_at"], GetParam().preset["metadata"]["modified_at"]);
        written["metadata"].erase("modified_at");
        json expected = GetParam().expected;
        expected["metadata"].erase("modified_at");
        EXPECT_EQ(written, expected);
    }
    EXPECT_EQ(read(manager->presets_dir() / "broken.json"), "{\"metadata\":");
    EXPECT_EQ(read(manager->presets_dir() / "notes.txt"), R"({"metadata":{"screen_ids":["side"]}})");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(manager->presets_dir())) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u) << "no temporary file is left behind";
}

json preset(json screen_ids, json screens, json layers) {
    return json{{"metadata", {{"id", "show"}, {"modified_at", "then"}, {"screen_ids", std::move(screen_ids)}}},
                {"screen_layers", std::move(screens)},
                {"layers", std::move(layers)}};
}
json screen(const std::string& id, json layers) { return json{{"screen_id", id}, {"layers", std::move(layers)}}; }

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenRename,
    ::testing::Values(
        RenameCase{"unrelated", preset({"main"}, json::array({screen("main", {solid_layer()})}), {screen_layer("main")}),
                   0, {}},
        RenameCase{"saved_screen_and_its_id",
                   preset({"main", "side"}, json::array({screen("main", {}), screen(" side", {solid_layer()})}),
                          json::array()),
                   2,
                   preset({"main", "stage"}, json::array({screen("main", {}), screen("stage", {solid_layer()})}),
                          json::array())},
        RenameCase{"screen_sources_in_screens_and_top_level",
                   preset({"main"}, json::array({screen("main", {screen_layer("side "), solid_layer()})}),
                          {screen_layer("side"), screen_layer("sides")}),
                   2,
                   preset({"main"}, json::array({screen("main", {screen_layer("stage"), solid_layer()})}),
                          {screen_layer("stage"), screen_layer("sides")})},
        RenameCase{"ids_listed_again_from_the_screens",
                   preset({"side", "side", "main"}, json::array({screen("side", {}), screen("main", {})}),
                          json::array()),
                   4,
                   preset({"stage", "main"}, json::array({screen("stage", {}), screen("main", {})}), json::array())},
        RenameCase{"repeats_dropped_without_screens", preset({"main", "main"}, json::array(), json::array()), 1,
                   preset({"main"}, json::array(), json::array())}),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

TEST(PresetScreenRename, NothingToDoReadsNothing) {
    const fs::path home = fs::path(testing::TempDir()) / "preset_rename_nothing";
    fs::remove_all(home);
    auto manager = presets::PresetManager::create(home);
    ASSERT_TRUE(manager.has_value()) << manager.error();
    std::ofstream(manager->presets_dir() / "show.json") << json{{"metadata", {{"screen_ids", {"a", "a"}}}}}.dump();
    const struct {
        const char* old_id;
        const char* new_id;
    } cases[] = {{"a", " a "}, {" ", "b"}, {"a", ""}};
    for (const auto& test_case : cases) {
        const auto counts = manager->rename_screen_references(test_case.old_id, test_case.new_id);
        ASSERT_TRUE(counts.has_value()) << counts.error();
        EXPECT_EQ(counts->presets, 0u) << test_case.old_id << " -> " << test_case.new_id;
    }
    fs::remove_all(manager->presets_dir());
    const auto gone = manager->rename_screen_references("a", "b");
    ASSERT_TRUE(gone.has_value()) << gone.error();
    EXPECT_EQ(gone->presets, 0u);
    fs::remove_all(home);
}

}  // namespace
