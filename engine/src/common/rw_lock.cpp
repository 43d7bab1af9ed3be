#include "common/rw_lock.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace common {
namespace {

// Lock and unlock errors here mean a broken invariant (unlocking a lock this
// thread does not hold, a self-deadlock); continuing would corrupt shared
// state, so they end the process rather than throw through a guard.
void check(int result) {
    if (result != 0) {
        std::abort();
    }
}

}  // namespace

RwLock::RwLock() {
    pthread_rwlockattr_t attributes;
    check(pthread_rwlockattr_init(&attributes));
    check(pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP));
    const int result = pthread_rwlock_init(&lock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    if (result != 0) {
        throw std::system_error(result, std::generic_category(), "Failed to create reader-writer lock");
    }
}

RwLock::~RwLock() { pthread_rwlock_destroy(&lock_); }

RwLock::ReadGuard RwLock::read() {
    lock_shared();
    return ReadGuard(*this);
}

RwLock::WriteGuard RwLock::write() {
    lock();
    return WriteGuard(*this);
}

std::optional<RwLock::ReadGuard> RwLock::try_read() {
    if (!try_lock_shared()) {
        return std::nullopt;
    }
    return ReadGuard(*this);
}

std::optional<RwLock::WriteGuard> RwLock::try_write() {
    if (!try_lock()) {
        return std::nullopt;
    }
    return WriteGuard(*this);
}

void RwLock::lock_shared() {
    int result;
    // EAGAIN is the reader-count limit, a transient condition worth waiting out.
    while ((result = pthread_rwlock_rdlock(&lock_)) == EAGAIN) {
    }
    check(result);
}

void RwLock::unlock_shared() { check(pthread_rwlock_unlock(&lock_)); }

bool RwLock::try_lock_shared() { return pthread_rwlock_tryrdlock(&lock_) == 0; }

void RwLock::lock() { check(pthread_rwlock_wrlock(&lock_)); }

void RwLock::unlock() { check(pthread_rwlock_unlock(&lock_)); }

bool RwLock::try_lock() { return pthread_rwlock_trywrlock(&lock_) == 0; }

}  // namespace common
