#include "settings/settings_writer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "settings_home.hpp"

// The writer that takes settings saves off the engine's locks: bursts are
// coalesced into the newest copy, and nothing handed over is ever lost.

namespace {

using settings::AppSettings;
using settings::SettingsWriter;

AppSettings document_with_rate(double fps) {
    AppSettings document;
    document.composition.target_fps = fps;
    return document;
}

// A save function that records what it wrote and, while held, keeps the
// first write from finishing, as a slow disk would.
class RecordingDisk {
public:
    SettingsWriter::SaveFunction save_function() {
        return [this](const AppSettings& document) -> common::Result<void> {
            std::unique_lock lock(mutex_);
            written_.push_back(document.composition.target_fps);
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_; });
            return {};
        };
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    void await_writes(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return written_.size() >= count; });
    }
    std::vector<double> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::vector<double> written_;
};

TEST(SettingsWriter, ABurstDuringAWriteEndsInOneMoreWriteOfTheNewestCopy) {
    RecordingDisk disk;
    disk.hold();
    SettingsWriter writer(disk.save_function());
    writer.submit(document_with_rate(1.0), "");
    disk.await_writes(1);  // the first write is now stuck on the disk
    for (int rate = 2; rate <= 100; ++rate) {
        writer.submit(document_with_rate(rate), "");
    }
    disk.release();
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(disk.written(), (std::vector<double>{1.0, 100.0}));
    EXPECT_EQ(writer.write_count(), 2u);
}

TEST(SettingsWriter, CloseWritesWhatWaitsAndLaterCopiesAreWrittenAtOnce) {
    RecordingDisk disk;
    disk.hold();
    SettingsWriter writer(disk.save_function());
    writer.submit(document_with_rate(10.0), "");
    disk.await_writes(1);
    writer.submit(document_with_rate(20.0), "");
    disk.release();
    writer.close();
    EXPECT_EQ(disk.written(), (std::vector<double>{10.0, 20.0}));
    writer.submit(document_with_rate(30.0), "");
    EXPECT_EQ(disk.written(), (std::vector<double>{10.0, 20.0, 30.0}));
    EXPECT_TRUE(writer.flush());
    writer.close();  // a second close changes nothing
    EXPECT_EQ(writer.write_count(), 3u);
}

class SettingsWriterOnDisk : public settings_test::SettingsHome {};

TEST_F(SettingsWriterOnDisk, TheFileHoldsTheLastCopyHandedOver) {
    SettingsWriter writer([this](const AppSettings& document) { return document.save(home, log()); });
    for (int rate = 24; rate <= 60; ++rate) {
        writer.submit(document_with_rate(rate), "");
    }
    writer.close();
    auto loaded = AppSettings::load(home, log());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->composition.target_fps, 60.0);
}

}  // namespace
