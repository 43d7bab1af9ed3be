// The settings store against a temporary home folder: what reaches the disk,
// what is printed, and what is never lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>
#include <vector>

#include "settings/app_settings.hpp"
#include "settings_home.hpp"

namespace {

using settings::AppSettings;
using settings_test::SettingsHome;
namespace fs = std::filesystem;

constexpr const char* kMinimal =
    R"({"airplay": {"resolution": "1280x720@60", "enable_h265": false, "enable_hls": true, "auto_start": false},
        "composition": {"target_fps": 50, "width": 1280, "height": 720}})";

// The top-level keys of a pretty-printed document, in the order written.
std::vector<std::string> top_level_keys(const std::string& text) {
    std::vector<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("  \"")) keys.push_back(line.substr(3, line.find('"', 3) - 3));
    return keys;
}

using StoreTest = SettingsHome;

TEST_F(StoreTest, MissingFileWritesAndReturnsTheDefaultDocument) {
    auto loaded = AppSettings::load(home, log());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, AppSettings{});
    EXPECT_EQ(take_out(), "[Settings] No settings file found, using defaults\n" + saved_line());
    EXPECT_EQ(take_err(), "");
    EXPECT_TRUE(fs::is_directory(home / "Documents/ORVANE/media"));

    const std::string text = read(file());
    EXPECT_EQ(top_level_keys(text),
              (std::vector<std::string>{"airplay", "airplay_receiver_names", "composition", "switcher_screens",
                                        "screen_compositions", "screen_labels", "outputs",
                                        "grid_last_session_active_slots", "multiviewer_screens", "redundancy",
                                        "audio_pipeline", "audio_mixer", "engine_render_mode",
                                        "output_frame_lock_mode"}));
    EXPECT_NE(text.find("\n  \"composition\": {\n    \"target_fps\": 60.0,\n    \"width\": 1920,"), std::string::npos);
    EXPECT_TRUE(text.starts_with("{\n  \"airplay\": {\n    \"resolution\""));
    EXPECT_TRUE(text.ends_with("\n}"));
    EXPECT_EQ(files_in_folder(), std::set<std::string>{"settings.json"});
}

TEST_F(StoreTest, CleanFileIsReadWithDefaultsAndNotRewritten) {
    write_file(kMinimal);
    auto loaded = AppSettings::load(home, log());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(take_out(), loaded_line());
    EXPECT_EQ(read(file()), kMinimal);

    AppSettings expected;
    expected.airplay = {"1280x720@60", false, true, false};
    expected.composition = {50.0, 1280, 720};
    EXPECT_EQ(*loaded, expected);
}

TEST_F(StoreTest, VirtualScreensAreCleanedOnceAndWrittenBack) {
    AppSettings dirty;
    dirty.switcher_screens = {"main", "__grid_program_7"};
    dirty.screen_labels["__timeline_preview_2"] = "Preview";
    write_file(settings::app_settings_to_text(dirty));

    auto first = AppSettings::load(home, log());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(take_out(),
              "[Settings] Cleaned internal preview screens (switcher=1, compositions=0, labels=1, outputs=0, "
              "rewired_regions=0, normalized_profiles=0, scoped_profiles_removed=0, redundant_profiles_removed=0)\n" +
                  saved_line() + loaded_line());
    EXPECT_EQ(first->switcher_screens, std::vector<std::string>{"main"});
    const std::string cleaned = read(file());
    EXPECT_EQ(cleaned.find("__"), std::string::npos);

    auto second = AppSettings::load(home, log());
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(take_out(), loaded_line());
    EXPECT_EQ(read(file()), cleaned);
    EXPECT_EQ(*second, *first);
}

TEST_F(StoreTest, ChangedReceiverNamesAloneAreWrittenBackWithoutTheCleanedLine) {
    AppSettings dirty;
    dirty.airplay_receiver_names = {{" tv ", " Lobby "}, {"blank", "  "}};
    write_file(settings::app_settings_to_text(dirty));

    auto loaded = AppSettings::load(home, log());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(take_out(), saved_line() + loaded_line());
    EXPECT_EQ(loaded->airplay_receiver_names, (settings::AirPlayReceiverNames{{"tv", "Lobby"}}));
}

TEST_F(StoreTest, DocumentsThatFailToLoadAreLeftAsTheyWere) {
    const struct {
        const char* text;
        const char* error_start;
    } cases[] = {
        {R"({"airplay": {"resolution": "x", "enable_h265": true, "enable_hls": false, "auto_start": true}})",
         "Failed to parse settings: missing field `composition` at line 1"},
        {R"({"composition": {"target_fps": 60, "width": 1920, "height": 1080}})",
         "Failed to parse settings: missing field `airplay`"},
        {"{\"airplay\": ", "Failed to parse settings: "},
        {"{\"airplay\xff\": 1}", "Failed to read settings: "},
    };
    for (const auto& c : cases) {
        write_file(c.text);
        auto loaded = AppSettings::load(home, log());
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_TRUE(loaded.error().starts_with(c.error_start)) << loaded.error();
        EXPECT_EQ(read(file()), c.text);
        EXPECT_EQ(files_in_folder(), std::set<std::string>{"settings.json"});
        EXPECT_EQ(take_out() + take_err(), "");
    }
}

TEST_F(StoreTest, SaveKeepsAFileThatFailedToLoadBeforeReplacingIt) {
    const std::string broken = R"({"airplay": {}, "composition": {"width": 3840}})";
    write_file(broken);
    ASSERT_FALSE(AppSettings::load(home, log()));

    AppSettings settings;
    settings.output_frame_lock_mode = true;
    auto saved = settings.save(home, log());
    ASSERT_TRUE(saved) << saved.error();

    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder()))
        if (entry.path().filename().string().starts_with("settings.json.corrupt-")) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read(kept[0]), broken);
    EXPECT_EQ(take_err(), "[Settings] Kept the settings file that failed to load as: \"" + kept[0].string() + "\"\n");

    auto reloaded = AppSettings::load(home, log());
    ASSERT_TRUE(reloaded) << reloaded.error();
    EXPECT_TRUE(reloaded->output_frame_lock_mode);

    // A file that loads needs no second copy.
    ASSERT_TRUE(settings.save(home, log()));
    EXPECT_EQ(files_in_folder().size(), 2u);
    EXPECT_EQ(take_err(), "");
}

TEST_F(StoreTest, SaveWritesACleanedCopyAndLeavesTheCallersSettings) {
    AppSettings settings;
    settings.switcher_screens = {"main"};
    settings.screen_labels["cam"] = "Camera";
    settings.screen_compositions["cam"] = {60.0, 1280, 720};
    settings.outputs.push_back({"cam", {settings::OutputConfig{}}});
    settings.outputs[0].outputs[0].mapping.regions[0].source_screen.reset();
    const AppSettings before = settings;

    ASSERT_TRUE(settings.save(home, log()));
    EXPECT_EQ(settings, before);
    EXPECT_EQ(take_out(), saved_line());

    auto written = settings::app_settings_from_text(read(file()));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->screen_labels, (settings::ScreenLabels{{"main", "LED"}}));
    EXPECT_TRUE(written->screen_compositions.empty());
    EXPECT_TRUE(written->outputs.empty());
}

TEST_F(StoreTest, FailedWritesAreReportedAndLeaveTheOldFile) {
    // Run as root too: a directory standing where a file must go fails the
    // write where permission bits would not.
    AppSettings dirty;
    dirty.switcher_screens = {"main", "__grid_preview_1"};
    const std::string text = settings::app_settings_to_text(dirty);
    write_file(text);
    fs::path in_the_way = file();
    in_the_way += ".tmp-" + std::to_string(::getpid());
    fs::create_directory(in_the_way);

    auto loaded = AppSettings::load(home, log());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->switcher_screens, std::vector<std::string>{"main"});
    EXPECT_EQ(take_err(), "[Settings] Failed to persist internal preview cleanup: Failed to write settings: Is a directory\n");
    EXPECT_EQ(read(file()), text);
    EXPECT_EQ(take_out().find("Saved"), std::string::npos);
}

TEST_F(StoreTest, SaveFailsWhenTheSettingsFolderCannotBeMade) {
    fs::create_directories(home / "Documents");
    std::ofstream(home / "Documents/ORVANE") << "a file";
    const AppSettings defaults;
    auto saved = defaults.save(home, log());
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("Failed to create settings directory: ")) << saved.error();
    EXPECT_EQ(take_out() + take_err(), "");

    auto loaded = AppSettings::load(home, log());
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with("Failed to read settings: ")) << loaded.error();
}

TEST_F(StoreTest, ConcurrentSavesLeaveOneWholeDocument) {
    std::vector<std::thread> writers;
    std::vector<std::string> failures(8);
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            std::ostringstream quiet;
            AppSettings settings;
            settings.composition.width = 1000 + static_cast<std::uint32_t>(w);
            for (int i = 0; i < 20; ++i)
                if (auto saved = settings.save(home, settings::SettingsLog{quiet, quiet}); !saved)
                    failures[static_cast<std::size_t>(w)] = saved.error();
        });
    for (auto& writer : writers) writer.join();
    for (const auto& failure : failures) EXPECT_EQ(failure, "");
    auto written = settings::app_settings_from_text(read(file()));
    ASSERT_TRUE(written) << written.error();
    EXPECT_GE(written->composition.width, 1000u);
    EXPECT_EQ(files_in_folder(), std::set<std::string>{"settings.json"});
}

template <class Result>
std::string error_of(const Result& result) {
    return result ? std::string("(succeeded)") : result.error();
}

// HOME as the start-up read it.
TEST(HomeVariable, PathsComeFromHomeOrFailWithoutIt) {
    const struct {
        std::optional<std::string> value;  // nullopt: unset
        const char* settings_file;  // nullptr: fails
    } cases[] = {
        {"/srv/show", "/srv/show/Documents/ORVANE/Preferences/settings.json"},
        {std::nullopt, nullptr},
        {"", nullptr},
        {"/srv/\xff", nullptr},
    };
    const AppSettings defaults;
    for (const auto& c : cases) {
        const auto home = AppSettings::home_dir(c.value);
        if (c.settings_file) {
            ASSERT_TRUE(home) << home.error();
            EXPECT_EQ(AppSettings::settings_file(*home), c.settings_file);
            EXPECT_EQ(AppSettings::media_dir(*home), "/srv/show/Documents/ORVANE/media");
            continue;
        }
        EXPECT_EQ(error_of(home), "Could not get HOME directory") << c.value.value_or("(unset)");
        EXPECT_EQ(error_of(AppSettings::load(c.value)), "Could not get HOME directory");
        EXPECT_EQ(error_of(defaults.save(c.value)), "Could not get HOME directory");
    }
}

}  // namespace
