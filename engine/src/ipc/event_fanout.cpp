#include "ipc/event_fanout.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/owned_thread.hpp"

namespace ipc {

EventOutbox::EventOutbox(EventFanout& owner, std::function<void()> wake) : owner_(owner), wake_(std::move(wake)) {}

EventOutbox::~EventOutbox() { owner_.remove(this); }

std::optional<std::shared_ptr<const std::string>> EventOutbox::pop() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) {
        found_empty_ = true;
        return std::nullopt;
    }
    auto line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

void EventOutbox::push(std::shared_ptr<const std::string> line) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        if (lines_.size() > kCapacity) {
            lines_.pop_front();
        }
        wake = std::exchange(found_empty_, false);
    }
    if (wake && wake_) wake_();
}

EventFanout::EventFanout(const common::Broadcast<IpcEvent>& events,
                         const common::Broadcast<engine::PreviewFrame>& previews)
    : events_(events.subscribe()),
      previews_(previews.subscribe()),
      event_thread_("ipc-events", [this] { run_events(); }),
      preview_thread_("ipc-previews", [this] { run_previews(); }) {}

EventFanout::~EventFanout() {
    stopping_.store(true);
    if (event_thread_.joinable()) event_thread_.join();
    if (preview_thread_.joinable()) preview_thread_.join();
}

std::unique_ptr<EventOutbox> EventFanout::subscribe(std::function<void()> wake) {
    auto outbox = std::make_unique<EventOutbox>(*this, std::move(wake));
    std::lock_guard lock(mutex_);
    outbox->last_preview_ = std::chrono::steady_clock::now();
    outboxes_.push_back(outbox.get());
    return outbox;
}

// Under the same lock as delivery, so no line is pushed into an outbox that
// is being destroyed.
void EventFanout::remove(EventOutbox* outbox) {
    std::lock_guard lock(mutex_);
    outboxes_.erase(std::remove(outboxes_.begin(), outboxes_.end(), outbox), outboxes_.end());
}

namespace {

// The channels have no way to wake a waiter on demand; a short wait bounds
// how long shutting down takes.
constexpr auto kChannelWait = std::chrono::milliseconds(50);

}  // namespace

void EventFanout::run_events() {
    while (!stopping_.load()) {
        auto received = events_.receive(kChannelWait);
        if (received.status == common::BroadcastStatus::closed) return;
        if (received.status != common::BroadcastStatus::received || !received.value) continue;
        auto text = event_to_text(*received.value);
        if (!text) continue;  // an event that cannot be written reaches no one
        deliver(*text);
    }
}

void EventFanout::run_previews() {
    while (!stopping_.load()) {
        auto received = previews_.receive(kChannelWait);
        if (received.status == common::BroadcastStatus::closed) return;
        if (received.status != common::BroadcastStatus::received || !received.value) continue;
        const engine::PreviewFrame& frame = *received.value;
        PreviewEvent preview;
        preview.width = frame.width;
        preview.height = frame.height;
        preview.format = frame.shared_memory ? "bgra" : "jpeg";
        preview.data = frame.data;
        preview.shared_memory = frame.shared_memory;
        auto text = event_to_text(IpcEvent{std::move(preview)});
        if (!text) continue;
        deliver_preview(*text);
    }
}

void EventFanout::deliver(const std::string& text) {
    std::string with_newline = text;
    with_newline += '\n';
    auto line = std::make_shared<const std::string>(std::move(with_newline));
    std::lock_guard lock(mutex_);
    for (EventOutbox* outbox : outboxes_) outbox->push(line);
}

void EventFanout::deliver_preview(const std::string& text) {
    std::string with_newline = text;
    with_newline += '\n';
    auto line = std::make_shared<const std::string>(std::move(with_newline));
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    for (EventOutbox* outbox : outboxes_) {
        if (now - outbox->last_preview_ < kPreviewInterval) continue;
        outbox->last_preview_ = now;
        outbox->push(line);
    }
}

}  // namespace ipc
