// "/ws": one JSON control command per text message, through the same command
// handler and dispatcher as the TCP control connections, exactly one reply
// each; every engine event and a "preview_ready" notice at most every 33 ms
// in between. Events caused by a command reach the browser after its reply.
#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <nlohmann/json.hpp>

#include "common/logging.hpp"
#include "engine_state/engine_state.hpp"
#include "ipc/protocol/ipc_event.hpp"
#include "webserver/web_server_parts.hpp"

namespace webserver {

namespace asio = boost::asio;

namespace {

constexpr auto kPreviewNoticeInterval = std::chrono::milliseconds(33);

std::string preview_ready_text(const PreviewNotice& notice) {
    // Members in name order, as the browser application reads them.
    nlohmann::ordered_json message;
    message["event"] = "preview_ready";
    message["height"] = notice.height;
    message["shared_memory"] = notice.shared_memory;
    message["width"] = notice.width;
    return message.dump();
}

// The current size of every connected AirPlay receiver, read under the lock
// and sent after it is released.
std::vector<std::string> airplay_greetings(engine::EngineState& state) {
    std::vector<ipc::AirplayResolutionChangedEvent> connected;
    {
        auto cache = state.media.airplay_info_cache.read();
        for (const auto& [id, info] : *cache) {
            if (info.connected && info.width_px != 0 && info.height_px != 0) {
                connected.push_back({id, info.width_px, info.height_px});
            }
        }
    }
    std::vector<std::string> texts;
    for (auto& event : connected) {
        if (auto text = ipc::event_to_text(ipc::IpcEvent{std::move(event)})) {
            texts.push_back(std::move(*text));
        }
    }
    return texts;
}

// One reply for one command; false when the reply could not be sent.
asio::awaitable<bool> answer_command(WsSession& session, WebServer& server, const std::string& text) {
    const ipc::AnsweredCommand answered = ipc::handle_command_line(text, *server.state, server.hooks);
    auto reply_text = ipc::serialize_response_for_client(answered.reply, answered.message_id);
    if (!reply_text) {
        co_return true;  // dropped, the connection goes on
    }
    const bool sent = co_await session.send_text(*reply_text);
    co_return sent;
}

}  // namespace

asio::awaitable<void> handle_websocket(std::shared_ptr<WsSession> session, std::shared_ptr<WebServer> server) {
    auto mailbox = server->feeds.subscribe(FeedWants{.events = true, .previews = true}, session->notifier());
    for (const std::string& greeting : airplay_greetings(*server->state)) {
        const bool sent = co_await session->send_text(greeting);
        (void)sent;  // a failed greeting does not end the connection
    }
    asio::co_spawn(session->strand, read_ws_messages(session), asio::detached);
    auto last_notice = std::chrono::steady_clock::now();
    bool open = true;
    while (open) {
        FeedMailbox::Taken taken = mailbox->take();
        if (taken.events_lost > 0) {
            common::log_warn("[WebSocket] Client lagged, skipped " + std::to_string(taken.events_lost) + " events");
        }
        for (const auto& event : taken.events) {
            if (!open) break;
            if (std::string_view(*event).starts_with(R"({"event":"telemetry_update")")) {
                common::log_debug("[WebSocket] Forwarding telemetry event to client");
            }
            const bool sent = co_await session->send_text(*event);
            if (!sent) {
                common::log_warn("[WebSocket] Failed to send event to client: the connection is closed");
                open = false;
            }
        }
        for (const PreviewNotice& notice : taken.previews) {
            if (!open) break;
            const auto now = std::chrono::steady_clock::now();
            if (now - last_notice < kPreviewNoticeInterval) {
                continue;
            }
            last_notice = now;
            const std::string ready = preview_ready_text(notice);
            const bool sent = co_await session->send_text(ready);
            open = sent;
        }
        if (!open) {
            break;
        }
        if (std::optional<Incoming> message = session->take_incoming()) {
            if (message->ended) {
                break;
            }
            const bool answered = co_await answer_command(*session, *server, message->payload);
            open = answered;
            continue;
        }
        co_await session->wait();
    }
    session->close();
}

}  // namespace webserver
