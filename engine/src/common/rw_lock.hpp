#pragma once

#include <optional>

#include <pthread.h>

namespace common {

// The engine's one reader-writer lock. glibc's default lock (and so
// std::shared_mutex) lets new readers in while a writer waits, so steady HTTP
// polling could keep the frame loop from ever taking a write lock. This one
// queues new readers behind a waiting writer. It is not recursive: a thread
// that holds a read lock and asks for another may deadlock behind a writer.
// It never poisons: a lock released during unwinding is simply free again.
class RwLock {
public:
    class ReadGuard;
    class WriteGuard;

    RwLock();
    ~RwLock();
    RwLock(const RwLock&) = delete;
    RwLock& operator=(const RwLock&) = delete;

    [[nodiscard]] ReadGuard read();
    [[nodiscard]] WriteGuard write();
    // Fails when a writer holds the lock or is waiting for it.
    [[nodiscard]] std::optional<ReadGuard> try_read();
    [[nodiscard]] std::optional<WriteGuard> try_write();

    // SharedMutex names, so std::shared_lock and std::unique_lock work too.
    void lock_shared();
    void unlock_shared();
    bool try_lock_shared();
    void lock();
    void unlock();
    bool try_lock();

private:
    pthread_rwlock_t lock_;
};

class RwLock::ReadGuard {
public:
    ReadGuard(ReadGuard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    ReadGuard& operator=(ReadGuard&&) = delete;
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    ~ReadGuard() {
        if (lock_ != nullptr) {
            lock_->unlock_shared();
        }
    }

private:
    friend class RwLock;
    explicit ReadGuard(RwLock& lock) : lock_(&lock) {}
    RwLock* lock_;
};

class RwLock::WriteGuard {
public:
    WriteGuard(WriteGuard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    WriteGuard& operator=(WriteGuard&&) = delete;
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    ~WriteGuard() {
        if (lock_ != nullptr) {
            lock_->unlock();
        }
    }

private:
    friend class RwLock;
    explicit WriteGuard(RwLock& lock) : lock_(&lock) {}
    RwLock* lock_;
};

}  // namespace common
