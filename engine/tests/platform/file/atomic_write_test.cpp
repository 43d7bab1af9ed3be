#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file/file.hpp"

namespace {

namespace fs = std::filesystem;
using platform::file::AtomicWriteOptions;
using platform::file::WriteFileError;

std::string read_text(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Files may grow to `bytes` at most while it lives, as on a nearly full
// disk; a write beyond fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
        saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_limit_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
        ::signal(SIGXFSZ, saved_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_limit_{};
    sighandler_t saved_handler_ = SIG_DFL;
};

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvane-atomic-write-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        target_ = folder_ / "document.json";
        std::ofstream(target_) << "old";
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
    fs::path target_;
};

TEST_F(AtomicWrite, ReplacesTheFileAndLeavesNoTemporaryBehind) {
    struct Case {
        const char* name;
        AtomicWriteOptions options;
        fs::perms perms;
    };
    const std::vector<Case> cases{
        {"unguessable temporary name", {}, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read},
        {"caller's temporary name", {0600, "document.json.tmp-1"}, fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(platform::file::write_file_atomically(target_, std::string("new ") + c.name, c.options)) << c.name;
        EXPECT_EQ(read_text(target_), std::string("new ") + c.name);
        EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, c.perms) << c.name;
        EXPECT_EQ(names_in(folder_), std::vector<std::string>{"document.json"}) << c.name;
    }
    // A leftover under the caller's own name is a crashed save of its own.
    std::ofstream(folder_ / "document.json.tmp-1") << "half a save from before a crash";
    EXPECT_TRUE(platform::file::write_file_atomically(target_, "after the crash", {0644, "document.json.tmp-1"}));
    EXPECT_EQ(read_text(target_), "after the crash");
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"document.json"});
}

TEST_F(AtomicWrite, AFailureNamesItsStepAndLeavesTheOldFileIntact) {
    const fs::path temporary = folder_ / "document.json.tmp-1";
    const fs::path elsewhere = folder_ / "elsewhere.txt";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        WriteFileError::Step step;
        fs::path path;
        int error;
    };
    const std::vector<Case> cases{
        {"a link planted at the temporary name",
         [&] { fs::create_symlink(elsewhere, temporary); },
         WriteFileError::Step::create, temporary, ELOOP},
        {"a full disk", [] {}, WriteFileError::Step::write, temporary, EFBIG},
        {"a folder standing at the target",
         [&] {
             fs::remove(target_);
             fs::create_directory(target_);
             std::ofstream(target_ / "inside") << "old";
         },
         WriteFileError::Step::replace, target_, EISDIR},
    };
    for (const Case& c : cases) {
        c.arrange();
        std::expected<void, WriteFileError> written;
        {
            std::optional<FileSizeLimit> nearly_full;
            if (c.step == WriteFileError::Step::write) nearly_full.emplace(4);
            written = platform::file::write_file_atomically(target_, "a new document, longer than four bytes",
                                                            {0644, temporary.filename().string()});
        }
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().step, c.step) << c.name;
        EXPECT_EQ(written.error().path, c.path) << c.name;
        EXPECT_EQ(written.error().error, c.error) << c.name;
        EXPECT_EQ(fs::is_directory(target_) ? read_text(target_ / "inside") : read_text(target_), "old") << c.name;
        EXPECT_FALSE(fs::exists(elsewhere)) << c.name;
        // No half-written temporary is left; a planted link is not ours to remove.
        EXPECT_TRUE(fs::is_symlink(temporary) || !fs::exists(fs::symlink_status(temporary))) << c.name;
        fs::remove(temporary);
    }
}

TEST(WriteFileError, MessageNamesTheStepThePathAndTheCause) {
    const WriteFileError error{WriteFileError::Step::replace, "/tmp/veltrane_surfaces.txt", ENOSPC};
    EXPECT_EQ(error.cause(), "No space left on device");
    EXPECT_EQ(error.message(), "Failed to replace /tmp/veltrane_surfaces.txt: No space left on device");
}

}  // namespace
