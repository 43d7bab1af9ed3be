#pragma once
// Bridges the engine's blocking channels to the web server's tasks: one
// thread each reads the event channel, the raw-preview channel and the H.264
// update notifier, and hands what it read to every subscribed connection's
// own bounded mailbox, waking the connection's task through an Asio channel.
// A connection that stops reading loses its oldest entries (and is told how
// many); the engine's channels and the other connections never wait for it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <functional>

#include "common/broadcast.hpp"
#include "common/owned_thread.hpp"

namespace engine {
struct EngineStatus;
struct PreviewFrame;
struct PreviewStreams;
}  // namespace engine

namespace ipc {
struct IpcEvent;
}

namespace webserver {

class LiveFeeds;

struct PreviewNotice {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool shared_memory = false;
};

struct FeedWants {
    bool events = false;               // every event's text
    bool composition_events = false;   // only "composition_size_changed"
    bool previews = false;
    bool h264_updates = false;
};

class FeedMailbox {
public:
    // As deep as the engine's event channel; the byte bound keeps one
    // browser that stopped reading from holding more than this for it, even
    // when single events are whole documents.
    static constexpr std::size_t kEventCapacity = 256;
    static constexpr std::size_t kEventBytesCapacity = 16 * 1024 * 1024;
    static constexpr std::size_t kPreviewCapacity = 16;

    // `notify` runs on the feeds' threads after each arrival; it must only
    // wake the owner, never block.
    FeedMailbox(LiveFeeds& owner, FeedWants wants, std::function<void()> notify);
    FeedMailbox(const FeedMailbox&) = delete;
    FeedMailbox& operator=(const FeedMailbox&) = delete;
    ~FeedMailbox();

    struct Taken {
        std::deque<std::shared_ptr<const std::string>> events;
        std::uint64_t events_lost = 0;
        std::deque<PreviewNotice> previews;
        bool h264_updated = false;
    };
    Taken take();

private:
    friend class LiveFeeds;
    void push_event(const std::shared_ptr<const std::string>& text, bool composition_change);
    void push_preview(PreviewNotice notice);
    void push_h264_update();

    LiveFeeds& owner_;
    const FeedWants wants_;
    std::mutex mutex_;
    Taken pending_;
    std::size_t pending_event_bytes_ = 0;
    std::function<void()> notify_;
};

class LiveFeeds {
public:
    // Reads the status part's event channel and the preview streams.
    LiveFeeds(engine::EngineStatus& status, engine::PreviewStreams& previews);
    LiveFeeds(const LiveFeeds&) = delete;
    LiveFeeds& operator=(const LiveFeeds&) = delete;
    ~LiveFeeds();

    // Sees only what arrives after this call.
    std::unique_ptr<FeedMailbox> subscribe(FeedWants wants, std::function<void()> notify);

private:
    friend class FeedMailbox;
    void remove(FeedMailbox* mailbox);
    template <class Push>
    void deliver(Push push);
    void run_events(common::BroadcastReceiver<ipc::IpcEvent> receiver);
    void run_previews(common::BroadcastReceiver<engine::PreviewFrame> receiver);
    void run_h264_updates();

    engine::EngineStatus& status_;
    engine::PreviewStreams& previews_;
    std::mutex mutex_;
    std::vector<FeedMailbox*> mailboxes_;
    std::atomic<bool> stopping_{false};
    std::vector<common::OwnedThread> threads_;
};

}  // namespace webserver
