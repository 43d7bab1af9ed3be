#pragma once
// The three kinds of protection the engine state's members use: a value
// behind the engine's reader-writer lock, a request queue taken whole, and a
// live-source manager behind a mutex that remembers a failure.
#include <chrono>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/logging.hpp"
#include "common/rw_lock.hpp"

namespace engine {

// A value and its own reader-writer lock. Access goes only through the
// guards, so no caller can touch the value without holding the lock.
template <class T>
class Locked {
public:
    class Read {
    public:
        const T& operator*() const { return *value_; }
        const T* operator->() const { return value_; }

    private:
        friend class Locked;
        Read(common::RwLock::ReadGuard guard, const T& value) : guard_(std::move(guard)), value_(&value) {}
        common::RwLock::ReadGuard guard_;
        const T* value_;
    };

    class Write {
    public:
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        friend class Locked;
        Write(common::RwLock::WriteGuard guard, T& value) : guard_(std::move(guard)), value_(&value) {}
        common::RwLock::WriteGuard guard_;
        T* value_;
    };

    Locked() = default;
    explicit Locked(T initial) : value_(std::move(initial)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    [[nodiscard]] Read read() const { return Read(lock_.read(), value_); }
    [[nodiscard]] Write write() { return Write(lock_.write(), value_); }
    // None while anyone holds the lock or a writer waits for it.
    [[nodiscard]] std::optional<Write> try_write() {
        auto guard = lock_.try_write();
        if (!guard) {
            return std::nullopt;
        }
        return Write(std::move(*guard), value_);
    }

private:
    mutable common::RwLock lock_;
    T value_;
};

// The most requests one queue holds. The loop takes every queue once per
// tick, so a full queue means the loop is stuck in a slow frame; what piles up
// beyond this would only make that stall longer once it ends, and a flood of
// commands would otherwise grow memory without end.
inline constexpr std::size_t kRequestQueueCapacity = 1024;

// Producers append; the frame loop takes everything at once by swapping in
// an empty list, so it holds the lock only for the swap and never sees a
// queue half-read. A full queue drops the newest request (the ones already
// waiting keep their order) and warns, at most once per interval and queue.
template <class T>
class RequestQueue {
public:
    // kind names the queue in the warning: "video" gives "video request".
    explicit RequestQueue(std::string_view kind = "queued", std::size_t capacity = kRequestQueueCapacity)
        : kind_(kind), capacity_(capacity) {}

    // False when the queue was full and the request was dropped.
    bool push(T request) {
        {
            auto items = items_.write();
            if (items->size() < capacity_) {
                items->push_back(std::move(request));
                return true;
            }
        }
        warn_full();
        return false;
    }

    // A batch appended under one hold of the lock, so the loop never takes
    // half of it; what finds the queue full is dropped like one request.
    // False when any was dropped.
    bool push_all(std::vector<T> requests) {
        std::size_t dropped = 0;
        {
            auto items = items_.write();
            for (T& request : requests) {
                if (items->size() < capacity_) {
                    items->push_back(std::move(request));
                } else {
                    ++dropped;
                }
            }
        }
        if (dropped > 0) {
            warn_full();
        }
        return dropped == 0;
    }

    // The loop's own hand-back of requests it took and could not apply yet:
    // never dropped, since it returns no more than it took.
    void requeue(std::vector<T> requests) {
        auto items = items_.write();
        for (T& request : requests) {
            items->push_back(std::move(request));
        }
    }

    [[nodiscard]] std::vector<T> take_all() {
        std::vector<T> taken;
        taken.swap(*items_.write());
        return taken;
    }

    // Runs `apply` on the list under the write lock, for the frame loop's
    // drains that apply a batch in place: producers wait until it is done.
    template <class F>
    void with_items(F&& apply) {
        auto items = items_.write();
        apply(*items);
    }

    std::size_t capacity() const { return capacity_; }

private:
    void warn_full() const {
        std::string key = "request_queue_full:";
        key += kind_;
        if (!common::should_emit_throttled_log(key, std::chrono::seconds(2))) {
            return;
        }
        std::string line = "[Engine] ⚠ Request queue full: dropped the newest ";
        line += kind_;
        line += " request (";
        line += std::to_string(capacity_);
        line += " waiting for the render loop)";
        common::log_warn(line);
    }

    std::string kind_;
    std::size_t capacity_;
    Locked<std::vector<T>> items_;
};

// A live-source manager behind a mutex. When an exception leaves a section
// that holds it, the manager may be half-updated, so the mutex is marked
// poisoned and every later user is refused and skips the manager.
template <class T>
class PoisoningMutex {
    struct Key {};

public:
    class Guard {
    public:
        Guard(Guard&&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_on_entry_) {
                owner_->poisoned_ = true;
            }
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

        // Only PoisoningMutex::lock can make the key.
        Guard(Key, PoisoningMutex& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner), lock_(std::move(lock)), exceptions_on_entry_(std::uncaught_exceptions()) {}

    private:
        PoisoningMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_on_entry_;
    };

    explicit PoisoningMutex(T value) : value_(std::move(value)) {}
    PoisoningMutex(const PoisoningMutex&) = delete;
    PoisoningMutex& operator=(const PoisoningMutex&) = delete;

    // None when poisoned: the caller skips the manager (for a tick, or for good).
    [[nodiscard]] std::optional<Guard> lock() {
        std::unique_lock lock(mutex_);
        if (poisoned_) {
            return std::nullopt;
        }
        return std::optional<Guard>(std::in_place, Key{}, *this, std::move(lock));
    }

    // Not while this thread holds the guard: the mutex is not recursive.
    bool is_poisoned() const {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

}  // namespace engine
