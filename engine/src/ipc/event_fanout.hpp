#pragma once
// Bridges the engine's blocking event and preview channels to the
// connections' tasks: one thread per channel reads it, writes each item's
// text once and hands it to every connection's own bounded outbox. A connection that stops reading
// loses its oldest lines; the channel, the thread and the other connections
// never wait for it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>


#include "common/broadcast.hpp"
#include "common/owned_thread.hpp"
#include "engine_state/previews.hpp"
#include "ipc/protocol/ipc_event.hpp"

namespace ipc {

class EventFanout;

// Text of events waiting for one connection.
class EventOutbox {
public:
    // The same depth as the engine's event channel: a connection keeps as
    // many unsent events as the channel would have kept for it.
    static constexpr std::size_t kCapacity = 256;

    // `wake` is called on the fan-out's thread for the first line that
    // arrives after pop() found the outbox empty: once each time the
    // connection ran out of lines, so a connection that waits only after
    // finding nothing never misses a line. It must not block: it runs while
    // the fan-out holds its lock (which keeps the outbox alive meanwhile).
    EventOutbox(EventFanout& owner, std::function<void()> wake);
    EventOutbox(const EventOutbox&) = delete;
    EventOutbox& operator=(const EventOutbox&) = delete;
    ~EventOutbox();

    std::optional<std::shared_ptr<const std::string>> pop();

private:
    friend class EventFanout;
    void push(std::shared_ptr<const std::string> line);

    EventFanout& owner_;
    std::function<void()> wake_;
    std::mutex mutex_;
    // When this connection last got a "preview" line; starts at subscription,
    // so the first frame within the interval produces none. Guarded by the
    // fan-out's mutex.
    std::chrono::steady_clock::time_point last_preview_;
    std::deque<std::shared_ptr<const std::string>> lines_;
    bool found_empty_ = true;  // pop() found no line, and no line came since
};

class EventFanout {
public:
    // At most one "preview" line per connection per interval; frames in
    // between are dropped, not queued.
    static constexpr std::chrono::milliseconds kPreviewInterval{33};

    EventFanout(const common::Broadcast<IpcEvent>& events, const common::Broadcast<engine::PreviewFrame>& previews);
    EventFanout(const EventFanout&) = delete;
    EventFanout& operator=(const EventFanout&) = delete;
    ~EventFanout();

    // Receives only events sent after this call.
    std::unique_ptr<EventOutbox> subscribe(std::function<void()> wake);

private:
    friend class EventOutbox;
    void remove(EventOutbox* outbox);
    void run_events();
    void run_previews();
    void deliver(const std::string& line);
    void deliver_preview(const std::string& line);

    common::BroadcastReceiver<IpcEvent> events_;
    common::BroadcastReceiver<engine::PreviewFrame> previews_;
    std::mutex mutex_;
    std::vector<EventOutbox*> outboxes_;
    std::atomic<bool> stopping_{false};
    common::OwnedThread event_thread_;
    common::OwnedThread preview_thread_;
};

}  // namespace ipc
