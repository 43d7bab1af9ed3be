// Values that unauthenticated clients set and the engine acts on: where a
// recording may be written and which peer commands are relayed to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/env.hpp"
#include "settings/client_checks.hpp"
#include "settings/settings_json.hpp"

namespace {

namespace fs = std::filesystem;

// A temporary folder tree: <root>/home is the user's home, <root>/outside is not.
class RecordPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvane-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        home = root / "home";
        fs::create_directories(home / "Movies");
        fs::create_directories(root / "outside");
        fs::create_directories(root / "home2");
        fs::create_directory_symlink(root / "outside", home / "escape");
        fs::create_directory_symlink(home, root / "home_link");
        fs::create_symlink(root / "outside/made_later.mov", home / "dangling.mov");
        fs::create_directory_symlink(root / "outside/not_yet", home / "dangling_folder");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    fs::path home;
};

TEST_F(RecordPathTest, OnlyPlacesInsideTheHomeTreeAreAccepted) {
    const struct {
        std::string path;
        bool accepted;
    } cases[] = {
        {"", true},
        {"   ", true},
        {(home / "Movies").string(), true},
        {(home / "Movies/").string(), true},
        {(home / "Movies/show.mov").string(), true},
        {(home / "not/yet/made/").string(), true},
        {"  " + (home / "Movies").string() + "  ", true},
        {home.string(), true},
        {(home / "Movies/../Music").string(), true},
        {(root / "home_link/Movies").string(), true},
        {(home / "../outside/x.mov").string(), false},
        {(home / "Movies/../../outside").string(), false},
        {(home / "escape/x.mov").string(), false},
        {(home / "escape/../escape/deeper/").string(), false},
        {(root / "home2/x.mov").string(), false},
        {(home / "dangling.mov").string(), false},
        {(home / "dangling_folder/x.mov").string(), false},
        {"/etc/cron.d/job", false},
        {"relative/x.mov", false},  // resolved against the working directory, which is not in the temporary home
        {(home / "Movies").string() + std::string(1, '\0') + "/../../../../etc", false},
    };
    for (const auto& c : cases) {
        auto checked = settings::check_record_path(c.path, home);
        EXPECT_EQ(checked.has_value(), c.accepted) << c.path;
        if (!checked) {
            EXPECT_TRUE(checked.error().starts_with("Failed to")) << checked.error();
        }
    }
}

TEST_F(RecordPathTest, RefusalNamesTheValueAndTheHomeFolder) {
    auto checked = settings::check_record_path("/etc/x", home);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "Failed to accept record_path '/etc/x': recordings must be written inside the home folder '" +
                                   fs::canonical(home).string() + "'");
    EXPECT_FALSE(settings::check_record_path("/etc/x", fs::path("relative-home")));
    EXPECT_FALSE(settings::check_record_path("/etc/x", fs::path()));
}

TEST_F(RecordPathTest, HomeComesFromTheEnvironment) {
    const char* saved = std::getenv("HOME");
    const std::string previous = saved ? saved : "";
    // The home folder as the start-up reads it and hands it down.
    const auto check = [](const std::string& path) {
        return settings::check_record_path(path, fs::path(common::env_value("HOME").value_or("")));
    };
    setenv("HOME", home.c_str(), 1);
    EXPECT_TRUE(check((home / "Movies").string()));
    EXPECT_FALSE(check((root / "outside").string()));
    unsetenv("HOME");
    EXPECT_FALSE(check((home / "Movies").string()));
    if (saved) setenv("HOME", previous.c_str(), 1);
}

TEST_F(RecordPathTest, ClientOutputsAreCheckedWhateverTheirKind) {
    settings::OutputConfig output;  // a display output carrying a record path
    EXPECT_TRUE(settings::check_client_output(output, home));
    output.record_path = (root / "outside").string();
    EXPECT_FALSE(settings::check_client_output(output, home));
    output.record_path = (home / "Movies").string();
    EXPECT_TRUE(settings::check_client_output(output, home));
}

TEST_F(RecordPathTest, AStoredPathOutsideHomeStillLoads) {
    auto stored = settings::from_text<settings::OutputConfig>(
        R"({"id":"r","output_type":"record","enabled":true,"device_id":"record","record_path":"/etc","mapping":{}})");
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored->record_path, "/etc");
    EXPECT_FALSE(settings::check_client_output(*stored, home));
}

TEST(SlaveEngineAddress, HostAndPortAreRequired) {
    const struct {
        const char* address;
        bool accepted;
    } cases[] = {
        {"127.0.0.1:9000", true},
        {" 10.0.0.2:9000 ", true},
        {"backup-engine.local:65535", true},
        {"engine_b:1", true},
        {"[::1]:9000", true},
        {"[fe80::1:2]:80", true},
        {"", true},  // blank switches relaying off
        {"   ", true},
        {"127.0.0.1", false},
        {"127.0.0.1:", false},
        {":9000", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},
        {"127.0.0.1:99999999999999999999", false},
        {"127.0.0.1:+80", false},
        {"127.0.0.1:80a", false},
        {"999.0.0.1:80", false},
        {"::1:9000", false},
        {"[::1]9000", false},
        {"[not-v6]:9000", false},
        {"host name:80", false},
        {"-bad.example:80", false},
        {"a..b:80", false},
        {"http://h:80", false},
    };
    for (const auto& c : cases) {
        auto checked = settings::check_slave_engine_addr(c.address);
        EXPECT_EQ(checked.has_value(), c.accepted) << c.address;
        if (!checked) {
            EXPECT_TRUE(checked.error().starts_with("Failed to accept slave_engine_addr '")) << checked.error();
        }
    }
    EXPECT_EQ(settings::check_slave_engine_addr("h:0").error(),
              "Failed to accept slave_engine_addr 'h:0': the port must be a number from 1 to 65535");
    settings::RedundancySettings redundancy;
    EXPECT_TRUE(settings::check_client_redundancy(redundancy));
    redundancy.slave_engine_addr = "nowhere";
    EXPECT_FALSE(settings::check_client_redundancy(redundancy));
}

}  // namespace
