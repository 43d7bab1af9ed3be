#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

// A bounded many-to-many channel in which every receiver sees every item.
// Sending never blocks: when the ring is full the oldest item is dropped, so a
// slow reader (a stalled web client) can never hold up the frame loop. A
// receiver that fell behind is told how many items it missed and then goes on
// from the oldest item still held.
namespace common {

enum class BroadcastStatus {
    received,  // value holds the next item
    lagged,    // missed holds how many items were dropped before this receiver read them
    empty,     // nothing arrived (try_receive), or nothing within the timeout (receive)
    closed,    // every sender is gone and this receiver has read everything
};

template <class T>
struct BroadcastReceive {
    BroadcastStatus status = BroadcastStatus::empty;
    std::optional<T> value;
    std::uint64_t missed = 0;
};

template <class T>
class BroadcastReceiver;

namespace broadcast_detail {

template <class T>
struct Shared {
    explicit Shared(std::size_t capacity_items) : capacity(capacity_items) {}

    std::mutex mutex;
    std::condition_variable arrived;
    const std::size_t capacity;
    std::deque<T> items;
    std::uint64_t first_sequence = 0;  // sequence number of items.front()
    std::size_t receiver_count = 0;
    bool closed = false;

    std::uint64_t next_sequence() const { return first_sequence + items.size(); }
};

// Closes the channel when the last sender copy goes away, so receivers blocked
// in receive() wake up instead of waiting for an item that can never come.
template <class T>
struct SenderToken {
    explicit SenderToken(std::shared_ptr<Shared<T>> shared_state) : shared(std::move(shared_state)) {}
    SenderToken(const SenderToken&) = delete;
    SenderToken& operator=(const SenderToken&) = delete;
    ~SenderToken() {
        {
            std::lock_guard lock(shared->mutex);
            shared->closed = true;
        }
        shared->arrived.notify_all();
    }
    std::shared_ptr<Shared<T>> shared;
};

}  // namespace broadcast_detail

// The sending side. Copies share one channel; the channel closes when the last
// copy is destroyed.
template <class T>
class Broadcast {
public:
    // Throws std::invalid_argument for capacity 0: such a channel would drop
    // every item before anyone could read it.
    explicit Broadcast(std::size_t capacity)
        : token_(std::make_shared<broadcast_detail::SenderToken<T>>(make_shared_state(capacity))) {}

    // Returns how many receivers can read the item. Zero is not a failure:
    // the engine publishes events whether or not a client is listening.
    std::size_t send(T item) {
        auto& shared = *token_->shared;
        std::size_t receivers = 0;
        {
            std::lock_guard lock(shared.mutex);
            shared.items.push_back(std::move(item));
            if (shared.items.size() > shared.capacity) {
                shared.items.pop_front();
                ++shared.first_sequence;
            }
            receivers = shared.receiver_count;
        }
        shared.arrived.notify_all();
        return receivers;
    }

    // A new receiver sees only items sent after this call.
    BroadcastReceiver<T> subscribe() const { return BroadcastReceiver<T>(token_->shared); }

    std::size_t receiver_count() const {
        std::lock_guard lock(token_->shared->mutex);
        return token_->shared->receiver_count;
    }

    std::size_t capacity() const { return token_->shared->capacity; }

private:
    static std::shared_ptr<broadcast_detail::Shared<T>> make_shared_state(std::size_t capacity) {
        if (capacity == 0) {
            throw std::invalid_argument("Failed to create broadcast channel: capacity must be at least 1");
        }
        return std::make_shared<broadcast_detail::Shared<T>>(capacity);
    }

    std::shared_ptr<broadcast_detail::SenderToken<T>> token_;
};

// One reader's position in the channel. Move-only: two owners of one position
// would each see half of the items.
template <class T>
class BroadcastReceiver {
public:
    BroadcastReceiver(BroadcastReceiver&& other) noexcept
        : shared_(std::move(other.shared_)), next_sequence_(other.next_sequence_) {}
    BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept {
        if (this != &other) {
            release();
            shared_ = std::move(other.shared_);
            next_sequence_ = other.next_sequence_;
        }
        return *this;
    }
    BroadcastReceiver(const BroadcastReceiver&) = delete;
    BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;
    ~BroadcastReceiver() { release(); }

    BroadcastReceive<T> try_receive() {
        std::lock_guard lock(shared_->mutex);
        return take_locked();
    }

    // Waits up to timeout for an item; a lag report or the end of the channel
    // is answered at once.
    template <class Rep, class Period>
    BroadcastReceive<T> receive(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(shared_->mutex);
        shared_->arrived.wait_for(lock, timeout, [this] {
            return shared_->closed || shared_->next_sequence() != next_sequence_;
        });
        return take_locked();
    }

private:
    friend class Broadcast<T>;

    explicit BroadcastReceiver(std::shared_ptr<broadcast_detail::Shared<T>> shared) : shared_(std::move(shared)) {
        std::lock_guard lock(shared_->mutex);
        ++shared_->receiver_count;
        next_sequence_ = shared_->next_sequence();
    }

    void release() {
        if (shared_) {
            std::lock_guard lock(shared_->mutex);
            --shared_->receiver_count;
        }
    }

    BroadcastReceive<T> take_locked() {
        auto& shared = *shared_;
        BroadcastReceive<T> result;
        if (next_sequence_ < shared.first_sequence) {
            result.status = BroadcastStatus::lagged;
            result.missed = shared.first_sequence - next_sequence_;
            next_sequence_ = shared.first_sequence;
            return result;
        }
        if (next_sequence_ < shared.next_sequence()) {
            result.status = BroadcastStatus::received;
            result.value.emplace(shared.items[static_cast<std::size_t>(next_sequence_ - shared.first_sequence)]);
            ++next_sequence_;
            return result;
        }
        result.status = shared.closed ? BroadcastStatus::closed : BroadcastStatus::empty;
        return result;
    }

    std::shared_ptr<broadcast_detail::Shared<T>> shared_;
    std::uint64_t next_sequence_ = 0;
};

}  // namespace common
