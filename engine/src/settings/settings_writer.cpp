#include "settings/settings_writer.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"

namespace settings {

SettingsWriter::SettingsWriter(SaveFunction save) : save_(std::move(save)) {
    thread_ = common::OwnedThread("ov-settings", [this] { run(); });
}

SettingsWriter::~SettingsWriter() { close(); }

void SettingsWriter::submit(AppSettings snapshot, std::string failure_prefix) {
    std::unique_lock lock(mutex_);
    const std::uint64_t sequence = ++submitted_;
    if (closed_) {
        lock.unlock();
        Pending now{std::move(snapshot), std::move(failure_prefix), sequence};
        write(now);
        lock.lock();
        ++writes_;
        completed_ = std::max(completed_, sequence);
        written_.notify_all();
        return;
    }
    // A copy that still waits is older than this one, so it is never needed.
    pending_ = Pending{std::move(snapshot), std::move(failure_prefix), sequence};
    wake_.notify_one();
}

bool SettingsWriter::flush(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = submitted_;
    const auto done = [&] { return completed_ >= target; };
    if (!timeout) {
        written_.wait(lock, done);
        return true;
    }
    return written_.wait_for(lock, *timeout, done);
}

void SettingsWriter::close() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::uint64_t SettingsWriter::write_count() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void SettingsWriter::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return pending_.has_value() || closing_; });
        if (!pending_) {
            // Decided under the same lock a submit takes: a copy handed over
            // from now on is written by its caller, never left behind.
            closed_ = true;
            return;
        }
        Pending taken = std::move(*pending_);
        pending_.reset();
        lock.unlock();
        write(taken);
        lock.lock();
        ++writes_;
        completed_ = std::max(completed_, taken.sequence);
        written_.notify_all();
    }
}

void SettingsWriter::write(const Pending& pending) {
    common::Result<void> saved;
    try {
        saved = save_(pending.snapshot);
    } catch (const std::exception& failure) {
        saved = common::fail(failure.what());
    }
    if (!saved) {
        common::log_warn(pending.failure_prefix + saved.error());
    }
}

}  // namespace settings
