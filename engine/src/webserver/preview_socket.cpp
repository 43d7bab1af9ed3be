// "/ws/h264": a browser subscribes to one screen's program and preview
// streams or to the multiview atlas, then receives each newly published
// access unit once, newest only, as a binary packet. A delta frame goes out
// only right after the frame it follows; after a gap the browser gets
// nothing until the key frame its stream asks for. The socket is still
// read after the subscription, so a browser that goes away releases its
// subscription at once and the frame loop stops encoding for it.
#include <chrono>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "common/logging.hpp"
#include "engine_state/engine_state.hpp"
#include "webrtc/webrtc_manager.hpp"
#include "webserver/h264_messages.hpp"
#include "webserver/stream_position.hpp"
#include "webserver/web_server_parts.hpp"

namespace webserver {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// Undoes a screen subscription's counts when its task ends, however it ends.
class H264SubGuard {
public:
    H264SubGuard(std::string screen_id, std::shared_ptr<engine::EngineState> state, bool program, bool preview)
        : screen_id_(std::move(screen_id)), state_(std::move(state)), program_(program), preview_(preview) {
        const std::size_t total = state_->previews.h264_subscribers.fetch_add(1, std::memory_order_relaxed) + 1;
        common::log_info("[H264 WS] Stream subscribed (screen='" + screen_id_ + "', buses=pgm:" +
                         (program_ ? "true" : "false") + ", pvw:" + (preview_ ? "true" : "false") +
                         ", total=" + std::to_string(total) + ")");
        // Screen map first, then the bus map: the one order every holder of both uses.
        auto screens = state_->previews.h264_screen_subscribers.write();
        auto buses = state_->previews.h264_screen_bus_subscribers.write();
        auto& count = (*screens)[screen_id_];
        count = count == SIZE_MAX ? count : count + 1;
        auto& [pgm, pvw] = (*buses)[screen_id_];
        if (program_ && pgm != SIZE_MAX) ++pgm;
        if (preview_ && pvw != SIZE_MAX) ++pvw;
    }
    H264SubGuard(const H264SubGuard&) = delete;
    H264SubGuard& operator=(const H264SubGuard&) = delete;
    ~H264SubGuard() {
        const std::size_t before = state_->previews.h264_subscribers.fetch_sub(1, std::memory_order_relaxed);
        const std::size_t total = before == 0 ? 0 : before - 1;
        {
            auto screens = state_->previews.h264_screen_subscribers.write();
            auto buses = state_->previews.h264_screen_bus_subscribers.write();
            if (auto found = screens->find(screen_id_); found != screens->end()) {
                if (found->second < 2) {
                    screens->erase(found);
                } else {
                    --found->second;
                }
            }
            if (auto found = buses->find(screen_id_); found != buses->end()) {
                auto& [pgm, pvw] = found->second;
                if (program_ && pgm > 0) --pgm;
                if (preview_ && pvw > 0) --pvw;
                if (pgm == 0 && pvw == 0) {
                    buses->erase(found);
                }
            }
        }
        common::log_info("[H264 WS] Stream unsubscribed (screen='" + screen_id_ + "', total=" + std::to_string(total) +
                         ")");
    }

private:
    std::string screen_id_;
    std::shared_ptr<engine::EngineState> state_;
    bool program_;
    bool preview_;
};

class AtlasSubGuard {
public:
    explicit AtlasSubGuard(std::shared_ptr<engine::EngineState> state) : state_(std::move(state)) {
        const std::size_t count = state_->previews.atlas_subscribers.fetch_add(1, std::memory_order_relaxed) + 1;
        common::log_info("[H264 WS] Atlas stream subscribed (count=" + std::to_string(count) + ")");
    }
    AtlasSubGuard(const AtlasSubGuard&) = delete;
    AtlasSubGuard& operator=(const AtlasSubGuard&) = delete;
    ~AtlasSubGuard() {
        const std::size_t before = state_->previews.atlas_subscribers.fetch_sub(1, std::memory_order_relaxed);
        common::log_info("[H264 WS] Atlas stream unsubscribed (count=" + std::to_string(before == 0 ? 0 : before - 1) +
                         ")");
    }

private:
    std::shared_ptr<engine::EngineState> state_;
};

void request_keyframe(engine::EngineState& state, const std::string& screen_id) {
    state.previews.keyframe_requested_screens.write()->insert(screen_id);
}

std::uint64_t reset_epoch(const engine::EngineState& state, const std::string& screen_id) {
    auto epochs = state.previews.h264_screen_stream_resets.read();
    const auto found = epochs->find(screen_id);
    return found == epochs->end() ? 0 : found->second;
}

std::pair<std::uint32_t, std::uint32_t> composition_size_of(const engine::EngineState& state,
                                                            const std::string& screen_id) {
    {
        auto compositions = state.compositions.screen_compositions.read();
        if (auto found = compositions->find(screen_id); found != compositions->end()) {
            return {found->second.width, found->second.height};
        }
    }
    return *state.compositions.composition_size.read();
}

struct Configuration {
    std::string text;
};

std::string codec_config_for(const engine::EngineState& state, const std::string& screen_id,
                             std::pair<std::uint32_t, std::uint32_t> composition) {
    const StreamSize size = preview_stream_size_for_screen(state.previews, screen_id, composition.first, composition.second);
    const std::string codec = preview_stream_codec_for_screen(state.previews, screen_id);
    const std::uint32_t fps = preview_stream_framerate_for_state(state.compositions);
    return codec_config_message(screen_id, composition.first, composition.second, size, codec, fps);
}

// What woke a streaming task.
enum class Wake { peer_gone, feeds, timer };

// Messages after the subscription are read only to notice the end.
Wake wake_for(const std::optional<Incoming>& message) {
    return message && message->ended ? Wake::peer_gone : Wake::feeds;
}

asio::awaitable<Wake> wait_for_wake(WsSession& session, Clock::duration timeout) {
    std::optional<Incoming> message = session.take_incoming();
    if (!message) {
        const bool woken = co_await session.wait(Clock::now() + timeout);
        if (!woken) {
            co_return Wake::timer;
        }
        message = session.take_incoming();
    }
    co_return wake_for(message);
}

asio::awaitable<void> h264_screen_stream_task(std::shared_ptr<WsSession> session, std::shared_ptr<WebServer> server,
                                              StreamSubscription subscription) {
    engine::EngineState& state = *server->state;
    const std::string& screen_id = subscription.screen_id;
    H264SubGuard guard(screen_id, server->state, subscription.program, subscription.preview);
    auto mailbox =
        server->feeds.subscribe(FeedWants{.composition_events = true, .h264_updates = true}, session->notifier());

    std::string last_config = codec_config_for(state, screen_id, composition_size_of(state, screen_id));
    const bool sent = co_await session->send_text(last_config);
    if (!sent) {
        co_return;
    }
    request_keyframe(state, screen_id);
    std::optional<std::uint64_t> last_program_pts;
    std::optional<std::uint64_t> last_preview_pts;
    StreamPosition program_position;
    StreamPosition preview_position;
    std::uint64_t last_counter = 0;
    std::uint64_t last_epoch = reset_epoch(state, screen_id);

    for (;;) {
        const std::uint64_t epoch = reset_epoch(state, screen_id);
        if (epoch != last_epoch) {
            last_epoch = epoch;
            const std::string reset = stream_reset_message(epoch, screen_id);
            const bool sent = co_await session->send_text(reset);
            if (!sent) {
                co_return;
            }
            last_program_pts.reset();
            last_preview_pts.reset();
            program_position.restart();
            preview_position.restart();
            request_keyframe(state, screen_id);
        }
        const std::uint64_t counter = state.previews.h264_update_seq.load(std::memory_order_acquire);
        if (counter != last_counter) {
            last_counter = counter;
            std::optional<std::vector<std::uint8_t>> program_packet;
            std::optional<std::vector<std::uint8_t>> preview_packet;
            std::uint64_t program_pts = 0;
            std::uint64_t preview_pts = 0;
            bool keyframe_wanted = false;
            // A frame that may not go out is passed over for good: its
            // presentation time counts as seen.
            const auto consider = [&keyframe_wanted](const webrtc::EncodedFrame& frame, PreviewBus bus,
                                                     StreamPosition& position, std::optional<std::uint64_t>& seen) {
                std::optional<std::vector<std::uint8_t>> packet;
                const StreamPosition::Verdict verdict = position.take(frame);
                if (verdict == StreamPosition::Verdict::send) {
                    packet = build_preview_packet(bus, frame);
                } else {
                    seen = frame.timestamp_us;
                    keyframe_wanted = keyframe_wanted || verdict == StreamPosition::Verdict::skip_and_ask_for_key;
                }
                return packet;
            };
            {
                auto latest = state.previews.latest_screen_previews.read();
                if (auto found = latest->find(screen_id); found != latest->end()) {
                    const auto& [program, preview] = found->second;
                    if (subscription.program && program && program->timestamp_us != last_program_pts) {
                        program_packet = consider(*program, PreviewBus::program, program_position, last_program_pts);
                        program_pts = program->timestamp_us;
                    }
                    if (subscription.preview && preview && preview->timestamp_us != last_preview_pts) {
                        preview_packet = consider(*preview, PreviewBus::preview, preview_position, last_preview_pts);
                        preview_pts = preview->timestamp_us;
                    }
                }
            }
            if (keyframe_wanted) {
                request_keyframe(state, screen_id);
            }
            if (program_packet) {
                const bool sent = co_await session->send_binary(*program_packet);
                if (!sent) {
                    co_return;
                }
                last_program_pts = program_pts;
            }
            if (preview_packet) {
                const bool sent = co_await session->send_binary(*preview_packet);
                if (!sent) {
                    co_return;
                }
                last_preview_pts = preview_pts;
            }
            if (program_packet || preview_packet) {
                continue;
            }
        }
        const Wake wake = co_await wait_for_wake(*session, std::chrono::seconds(1));
        if (wake == Wake::peer_gone) {
            co_return;
        }
        for (const auto& event : mailbox->take().events) {
            const nlohmann::json value = nlohmann::json::parse(*event, nullptr, false);
            if (!value.is_object() || value.value("screen_id", std::string()) != screen_id) {
                continue;
            }
            const std::pair<std::uint32_t, std::uint32_t> composition{value.value("composition_width", 0U),
                                                                      value.value("composition_height", 0U)};
            std::string config = codec_config_for(state, screen_id, composition);
            if (config == last_config) {
                continue;
            }
            common::log_debug("[Preview WS] Composition changed to " + std::to_string(composition.first) + "x" +
                              std::to_string(composition.second) + ", codec_config " + config);
            const bool sent = co_await session->send_text(config);
            if (!sent) {
                co_return;
            }
            last_config = std::move(config);
            program_position.restart();
            preview_position.restart();
            request_keyframe(state, screen_id);
        }
    }
}

asio::awaitable<void> h264_atlas_stream_task(std::shared_ptr<WsSession> session, std::shared_ptr<WebServer> server) {
    engine::EngineState& state = *server->state;
    AtlasSubGuard guard(server->state);
    auto mailbox = server->feeds.subscribe(FeedWants{.h264_updates = true}, session->notifier());
    state.previews.atlas_keyframe_requested.store(true);
    std::uint64_t last_counter = 0;
    std::optional<std::uint64_t> last_pts;
    StreamPosition position;
    std::optional<std::string> last_layout;
    auto last_packet = Clock::now();
    auto last_keyframe_request = Clock::now();
    for (;;) {
        for (std::uint64_t counter = state.previews.h264_update_seq.load(std::memory_order_acquire); counter != last_counter;
             counter = state.previews.h264_update_seq.load(std::memory_order_acquire)) {
            last_counter = counter;
            std::optional<json::Value> layout = *state.previews.latest_atlas_layout.read();
            if (layout) {
                std::string text = layout->dump();
                if (text != last_layout) {
                    const bool sent = co_await session->send_text(text);
                    if (!sent) {
                        co_return;
                    }
                    last_layout = std::move(text);
                    // A browser told of a new picture size starts a new decoder.
                    position.restart();
                    state.previews.atlas_keyframe_requested.store(true);
                }
            }
            std::optional<std::vector<std::uint8_t>> packet;
            std::uint64_t pts = 0;
            {
                auto latest = state.previews.latest_atlas_frame.read();
                if (*latest && (*latest)->timestamp_us != last_pts) {
                    const StreamPosition::Verdict verdict = position.take(**latest);
                    if (verdict == StreamPosition::Verdict::send) {
                        packet = build_preview_packet(PreviewBus::atlas, **latest);
                        pts = (*latest)->timestamp_us;
                    } else {
                        // Passed over for good; the position says when to ask for a key frame.
                        last_pts = (*latest)->timestamp_us;
                        if (verdict == StreamPosition::Verdict::skip_and_ask_for_key) {
                            state.previews.atlas_keyframe_requested.store(true);
                        }
                    }
                }
            }
            if (packet) {
                const bool sent = co_await session->send_binary(*packet);
                if (!sent) {
                    co_return;
                }
                last_pts = pts;
                last_packet = Clock::now();
            }
        }
        const Wake wake = co_await wait_for_wake(*session, std::chrono::milliseconds(500));
        if (wake == Wake::peer_gone) {
            co_return;
        }
        (void)mailbox->take();
        // A browser whose decoder lost its place gets a key frame to restart
        // from, but not more often than the encoder can usefully make one.
        const auto now = Clock::now();
        if (now - last_packet >= std::chrono::milliseconds(1600) &&
            now - last_keyframe_request >= std::chrono::milliseconds(700)) {
            state.previews.atlas_keyframe_requested.store(true);
            last_keyframe_request = now;
        }
    }
}

}  // namespace

asio::awaitable<void> handle_h264_websocket(std::shared_ptr<WsSession> session, std::shared_ptr<WebServer> server) {
    asio::co_spawn(session->strand, read_ws_messages(session), asio::detached);
    const std::string greeting = greeting_message();
    const bool greeted = co_await session->send_text(greeting);
    (void)greeted;  // the subscription proceeds either way
    std::optional<StreamSubscription> subscription;
    while (!subscription) {
        auto [error, message] = co_await session->incoming.async_receive(asio::as_tuple(asio::use_awaitable));
        if (error || message.ended) {
            session->close();
            co_return;
        }
        subscription = parse_stream_command(message.payload);
    }
    if (!subscription->atlas && is_internal_preview_screen_id(subscription->screen_id)) {
        auto limits = server->state->previews.h264_canvas_limits.write();
        if (subscription->canvas_limit) {
            (*limits)[subscription->screen_id] = *subscription->canvas_limit;
        } else {
            limits->erase(subscription->screen_id);
        }
    }
    const std::string started = stream_started_message(*subscription);
    const bool accepted = co_await session->send_text(started);
    (void)accepted;
    // Built before it is awaited: g++ 12 may destroy the temporaries of an
    // awaited full-expression twice when a suspended frame is destroyed.
    auto streaming = subscription->atlas ? h264_atlas_stream_task(session, server)
                                         : h264_screen_stream_task(session, server, std::move(*subscription));
    co_await std::move(streaming);
    session->close();
}

}  // namespace webserver
