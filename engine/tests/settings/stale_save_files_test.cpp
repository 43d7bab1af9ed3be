#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "settings_home.hpp"
#include "support/ended_process.hpp"

// Temporary files that a killed save left beside the settings document are
// removed at start-up: only names the store makes, and only when their writer
// is gone or they are older than this start.

namespace {

namespace fs = std::filesystem;
using support::ended_process_id;
using settings::AppSettings;

enum class Writer { ended, running };
enum class Age { before_start, after_start };

struct StaleCase {
    const char* name;
    // "{pid}" stands for the writer's process id.
    std::string file_name;
    Writer writer;
    Age age;
    bool removed;
};

void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.name; }

class StaleSaveFiles : public settings_test::SettingsHome, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleSaveFiles, AreRemovedOnlyWhenTheyAreOursAndStale) {
    const StaleCase& c = GetParam();
    const pid_t pid = c.writer == Writer::ended ? ended_process_id() : ::getpid();
    std::string name = c.file_name;
    if (const auto at = name.find("{pid}"); at != std::string::npos) {
        name.replace(at, 5, std::to_string(pid));
    }
    fs::create_directories(folder());
    const fs::path path = folder() / name;
    std::ofstream(path) << "{\"partial\":";
    const auto started = fs::last_write_time(path) + std::chrono::seconds(c.age == Age::before_start ? 60 : -60);

    const std::size_t removed = AppSettings::remove_stale_temporary_files(home, started, log());

    EXPECT_EQ(removed, c.removed ? 1u : 0u);
    EXPECT_EQ(fs::exists(path), !c.removed);
    const std::string expected_log =
        c.removed ? "[Settings] Removed stale temporary file: \"" + path.string() + "\"\n" : std::string();
    EXPECT_EQ(take_out(), expected_log);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StaleSaveFiles,
    ::testing::Values(
        StaleCase{"writer_ended", "settings.json.tmp-{pid}", Writer::ended, Age::after_start, true},
        StaleCase{"writer_running_file_older_than_start", "settings.json.tmp-{pid}", Writer::running,
                  Age::before_start, true},
        StaleCase{"writer_running_save_in_flight", "settings.json.tmp-{pid}", Writer::running, Age::after_start,
                  false},
        StaleCase{"kept_copy_writer_ended", "settings.json.corrupt-20260101T000000Z.tmp-{pid}", Writer::ended,
                  Age::after_start, true},
        StaleCase{"document_itself", "settings.json", Writer::ended, Age::before_start, false},
        StaleCase{"kept_copy_itself", "settings.json.corrupt-20260101T000000Z", Writer::ended, Age::before_start,
                  false},
        StaleCase{"other_document", "presets.json.tmp-{pid}", Writer::ended, Age::before_start, false},
        StaleCase{"no_process_id", "settings.json.tmp-", Writer::ended, Age::before_start, false},
        StaleCase{"not_a_number", "settings.json.tmp-12ab", Writer::ended, Age::before_start, false},
        StaleCase{"process_id_zero", "settings.json.tmp-0", Writer::ended, Age::before_start, false}),
    [](const auto& info) { return std::string(info.param.name); });

class StaleSaveLinks : public settings_test::SettingsHome {};

TEST_F(StaleSaveLinks, ALinkWithATemporaryNameIsNeitherFollowedNorRemoved) {
    fs::create_directories(folder());
    const fs::path elsewhere = home / "operator-notes.txt";
    std::ofstream(elsewhere) << "keep me";
    const fs::path link = folder() / ("settings.json.tmp-" + std::to_string(ended_process_id()));
    fs::create_symlink(elsewhere, link);

    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    EXPECT_EQ(AppSettings::remove_stale_temporary_files(home, later, log()), 0u);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(elsewhere), "keep me");
}

TEST_F(StaleSaveLinks, AMissingSettingsFolderRemovesNothing) {
    EXPECT_EQ(AppSettings::remove_stale_temporary_files(home, fs::file_time_type::clock::now(), log()), 0u);
    EXPECT_EQ(take_out(), "");
}

}  // namespace
