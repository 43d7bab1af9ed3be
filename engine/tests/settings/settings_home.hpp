#pragma once
// A temporary home folder per test, and streams that collect the store's
// "[Settings]" lines so tests can compare them whole.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "settings/app_settings.hpp"

namespace settings_test {

namespace fs = std::filesystem;

class SettingsHome : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "orvane-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    settings::SettingsLog log() { return settings::SettingsLog{out, err}; }
    fs::path folder() const { return settings::AppSettings::settings_dir(home); }
    fs::path file() const { return settings::AppSettings::settings_file(home); }

    void write_file(const std::string& text) {
        fs::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << text;
    }
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::set<std::string> files_in_folder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) names.insert(entry.path().filename().string());
        return names;
    }
    // The lines collected so far, emptied for the next step of a test.
    std::string take_out() { return std::exchange(out, std::ostringstream{}).str(); }
    std::string take_err() { return std::exchange(err, std::ostringstream{}).str(); }
    std::string saved_line() const { return "[Settings] ✓ Saved to: \"" + file().string() + "\"\n"; }
    std::string loaded_line() const { return "[Settings] ✓ Loaded from: \"" + file().string() + "\"\n"; }

    fs::path home;
    std::ostringstream out;
    std::ostringstream err;
};

}  // namespace settings_test
