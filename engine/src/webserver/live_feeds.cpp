#include "webserver/live_feeds.hpp"

#include <algorithm>
#include <exception>

#include "common/logging.hpp"
#include "engine_state/engine_status.hpp"
#include "engine_state/preview_streams.hpp"
#include "ipc/protocol/ipc_event.hpp"

namespace webserver {

namespace {

// The channels cannot be woken on demand; a short wait bounds how long
// stopping takes.
constexpr auto kChannelWait = std::chrono::milliseconds(50);

template <class Body>
void run_named(const char* name, const std::atomic<bool>& stopping, Body body) {
    while (!stopping.load()) {
        try {
            if (!body()) {
                return;
            }
        } catch (const std::exception& error) {
            std::string message = "[Web] ";
            message += name;
            message += " failed: ";
            message += error.what();
            if (common::should_emit_throttled_log("web:feeds", std::chrono::seconds(5))) {
                common::log_error(message);
            }
        }
    }
}

}  // namespace

FeedMailbox::FeedMailbox(LiveFeeds& owner, FeedWants wants, std::function<void()> notify)
    : owner_(owner), wants_(wants), notify_(std::move(notify)) {}

FeedMailbox::~FeedMailbox() { owner_.remove(this); }

FeedMailbox::Taken FeedMailbox::take() {
    std::lock_guard lock(mutex_);
    pending_event_bytes_ = 0;
    return std::exchange(pending_, Taken{});
}

void FeedMailbox::push_event(const std::shared_ptr<const std::string>& text, bool composition_change) {
    if (!wants_.events && !(wants_.composition_events && composition_change)) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_.events.push_back(text);
        pending_event_bytes_ += text->size();
        while (pending_.events.size() > kEventCapacity ||
               (pending_event_bytes_ > kEventBytesCapacity && pending_.events.size() > 1)) {
            pending_event_bytes_ -= pending_.events.front()->size();
            pending_.events.pop_front();
            ++pending_.events_lost;
        }
    }
    notify_();
}

void FeedMailbox::push_preview(PreviewNotice notice) {
    if (!wants_.previews) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_.previews.push_back(notice);
        if (pending_.previews.size() > kPreviewCapacity) {
            pending_.previews.pop_front();
        }
    }
    notify_();
}

void FeedMailbox::push_h264_update() {
    if (!wants_.h264_updates) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_.h264_updated = true;
    }
    notify_();
}

// The receivers exist before the constructor returns: what the engine sends
// once the server is up reaches every browser connected by then.
LiveFeeds::LiveFeeds(engine::EngineStatus& status, engine::PreviewStreams& previews)
    : status_(status), previews_(previews) {
    threads_.emplace_back("ov-web-events", [this, receiver = status_.event_tx.subscribe()]() mutable {
        run_events(std::move(receiver));
    });
    threads_.emplace_back(
        "ov-web-preview",
        [this, receiver = previews_.preview_tx.subscribe()]() mutable { run_previews(std::move(receiver)); });
    threads_.emplace_back("ov-web-h264", [this] { run_h264_updates(); });
}

LiveFeeds::~LiveFeeds() {
    stopping_.store(true);
    for (common::OwnedThread& thread : threads_) {
        thread.join();
    }
}

std::unique_ptr<FeedMailbox> LiveFeeds::subscribe(FeedWants wants, std::function<void()> notify) {
    auto mailbox = std::make_unique<FeedMailbox>(*this, wants, std::move(notify));
    std::lock_guard lock(mutex_);
    mailboxes_.push_back(mailbox.get());
    return mailbox;
}

// Under the same lock as delivery, so nothing is pushed into a mailbox that
// is being destroyed.
void LiveFeeds::remove(FeedMailbox* mailbox) {
    std::lock_guard lock(mutex_);
    mailboxes_.erase(std::remove(mailboxes_.begin(), mailboxes_.end(), mailbox), mailboxes_.end());
}

template <class Push>
void LiveFeeds::deliver(Push push) {
    std::lock_guard lock(mutex_);
    for (FeedMailbox* mailbox : mailboxes_) {
        push(*mailbox);
    }
}

void LiveFeeds::run_events(common::BroadcastReceiver<ipc::IpcEvent> receiver) {
    run_named("ov-web-events", stopping_, [&] {
        auto received = receiver.receive(kChannelWait);
        if (received.status == common::BroadcastStatus::closed) {
            return false;
        }
        if (received.status != common::BroadcastStatus::received || !received.value) {
            return true;
        }
        auto text = ipc::event_to_text(*received.value);
        if (!text) {
            if (common::should_emit_throttled_log("web:event-serialize", std::chrono::seconds(5))) {
                common::log_error("[WebSocket] Failed to serialize event: " + text.error());
            }
            return true;
        }
        const bool composition_change =
            std::holds_alternative<ipc::CompositionSizeChangedEvent>(received.value->kind);
        auto line = std::make_shared<const std::string>(std::move(*text));
        deliver([&](FeedMailbox& mailbox) { mailbox.push_event(line, composition_change); });
        return true;
    });
}

void LiveFeeds::run_previews(common::BroadcastReceiver<engine::PreviewFrame> receiver) {
    run_named("ov-web-preview", stopping_, [&] {
        auto received = receiver.receive(kChannelWait);
        if (received.status == common::BroadcastStatus::closed) {
            return false;
        }
        if (received.status == common::BroadcastStatus::received && received.value) {
            const PreviewNotice notice{received.value->width, received.value->height, received.value->shared_memory};
            deliver([&](FeedMailbox& mailbox) { mailbox.push_preview(notice); });
        }
        return true;
    });
}

void LiveFeeds::run_h264_updates() {
    std::uint64_t seen = previews_.h264_update_seq.load(std::memory_order_acquire);
    run_named("ov-web-h264", stopping_, [&] {
        const std::uint64_t now = previews_.h264_update_notify.wait_for_change(previews_.h264_update_seq, seen, kChannelWait);
        if (now != seen) {
            seen = now;
            deliver([](FeedMailbox& mailbox) { mailbox.push_h264_update(); });
        }
        return true;
    });
}

}  // namespace webserver
