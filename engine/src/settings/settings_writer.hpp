#pragma once
// Writes the settings document on a thread of its own, so that a command
// which changes the settings does not serialise and fsync a whole document
// while it holds the engine's locks. Only the newest copy handed over is
// written: a burst of changes costs one or two writes, and the last state
// always reaches the disk, also when the writer is closed at shutdown.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/owned_thread.hpp"
#include "common/result.hpp"
#include "settings/app_settings.hpp"

namespace settings {

class SettingsWriter {
public:
    using SaveFunction = std::function<common::Result<void>(const AppSettings&)>;

    // Starts the thread "ov-settings"; each copy is written with `save`.
    explicit SettingsWriter(SaveFunction save);
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;
    // Closes, as close() does.
    ~SettingsWriter();

    // Hands over a copy to write, replacing one that still waits. Callers
    // hand over while they hold the settings lock, so copies arrive in the
    // order the changes were made. A failed write is logged as
    // failure_prefix followed by the error. After close() the copy is
    // written at once on the calling thread.
    void submit(AppSettings snapshot, std::string failure_prefix);

    // Returns once every copy handed over before the call has been written
    // (or has failed): true then, false when the time-out passed first.
    bool flush(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Writes what still waits, then stops and joins the thread. Safe to call
    // more than once.
    void close();

    // Writes performed so far, failed ones included.
    std::uint64_t write_count() const;

private:
    struct Pending {
        AppSettings snapshot;
        std::string failure_prefix;
        std::uint64_t sequence = 0;
    };

    void run();
    void write(const Pending& pending);

    SaveFunction save_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::optional<Pending> pending_;
    std::uint64_t submitted_ = 0;
    std::uint64_t completed_ = 0;
    std::uint64_t writes_ = 0;
    bool closing_ = false;
    bool closed_ = false;
    common::OwnedThread thread_;
};

}  // namespace settings
