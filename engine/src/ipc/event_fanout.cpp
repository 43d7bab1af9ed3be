#include "ipc/event_fanout.hpp"

#include <algorithm>
#include <chrono>

#include <pthread.h>

#include "json/value.hpp"

namespace ipc {

EventOutbox::EventOutbox(EventFanout& owner, boost::asio::any_io_executor executor)
    : owner_(owner), arrivals_(std::move(executor), 1) {}

EventOutbox::~EventOutbox() { owner_.remove(this); }

std::optional<std::shared_ptr<const std::string>> EventOutbox::pop() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) {
        return std::nullopt;
    }
    auto line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

void EventOutbox::push(std::shared_ptr<const std::string> line) {
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        if (lines_.size() > kCapacity) {
            lines_.pop_front();
        }
    }
    // A full signal slot already says "look again"; one is enough.
    arrivals_.try_send(boost::system::error_code{});
}

EventFanout::EventFanout(const common::Broadcast<IpcEvent>& channel)
    : receiver_(channel.subscribe()), thread_([this] { run(); }) {}

EventFanout::~EventFanout() {
    stopping_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::unique_ptr<EventOutbox> EventFanout::subscribe(boost::asio::any_io_executor executor) {
    auto outbox = std::make_unique<EventOutbox>(*this, std::move(executor));
    std::lock_guard lock(mutex_);
    outboxes_.push_back(outbox.get());
    return outbox;
}

// Under the same lock as delivery, so no line is pushed into an outbox that
// is being destroyed.
void EventFanout::remove(EventOutbox* outbox) {
    std::lock_guard lock(mutex_);
    outboxes_.erase(std::remove(outboxes_.begin(), outboxes_.end(), outbox), outboxes_.end());
}

void EventFanout::run() {
    pthread_setname_np(pthread_self(), "ipc-events");
    // The channel has no way to wake a waiter on demand; a short wait bounds
    // how long shutting down takes.
    constexpr auto kWait = std::chrono::milliseconds(50);
    while (!stopping_.load()) {
        auto received = receiver_.receive(kWait);
        if (received.status == common::BroadcastStatus::closed) {
            return;
        }
        if (received.status != common::BroadcastStatus::received || !received.value) {
            continue;
        }
        std::string text;
        try {
            text = received.value->body.dump();
        } catch (...) {
            continue;  // an event that cannot be written reaches no one
        }
        text += '\n';
        auto line = std::make_shared<const std::string>(std::move(text));
        std::lock_guard lock(mutex_);
        for (EventOutbox* outbox : outboxes_) {
            outbox->push(line);
        }
    }
}

}  // namespace ipc
