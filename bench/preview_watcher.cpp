#include "preview_watcher.hpp"

#include <pthread.h>

#include <nlohmann/json.hpp>

#include "webserver/web_clients.hpp"

namespace bench_support {

PreviewWatcher::PreviewWatcher(std::uint16_t web_port, std::string screen_id,
                               std::chrono::steady_clock::time_point until)
    : thread_([this, web_port, screen_id = std::move(screen_id), until] { run(web_port, screen_id, until); }) {}

PreviewWatcher::~PreviewWatcher() { join(); }

void PreviewWatcher::join() {
    if (thread_.joinable()) thread_.join();
}

void PreviewWatcher::run(std::uint16_t web_port, const std::string& screen_id,
                         std::chrono::steady_clock::time_point until) {
    using Clock = std::chrono::steady_clock;
    pthread_setname_np(pthread_self(), "bench-previews");
    web_test::WsClient client;
    if (!client.connect(web_port, "/ws/h264")) {
        error_ = "the preview socket did not accept the connection";
        return;
    }
    const nlohmann::json ask{{"cmd", "start_h264_stream"}, {"screen_id", screen_id}, {"buses", {"pgm", "pvw"}}};
    if (!client.send_text(ask.dump())) {
        error_ = "the preview socket did not take the request";
        return;
    }
    // The read that outlasts the watch closes the connection, which ends it.
    while (Clock::now() < until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        auto message = client.read(std::max(left, std::chrono::milliseconds(1)));
        if (!message) break;
        if (message->text) {
            const nlohmann::json value = nlohmann::json::parse(message->payload, nullptr, false);
            if (value.is_object() && value.value("type", "") == "codec_config" && value.contains("pgm")) {
                const nlohmann::json& bus = value["pgm"];
                format_ = PreviewFormat{bus.value("width", 0u), bus.value("height", 0u), bus.value("framerate", 0u),
                                        bus.value("codec", "")};
            }
            continue;
        }
        // A packet: bus, key-frame flag and a 64-bit time stamp before the data.
        if (message->payload.size() < 10) continue;
        const auto* payload = reinterpret_cast<const std::uint8_t*>(message->payload.data());
        packets_.push_back({Clock::now(), payload[0], payload[1] != 0, message->payload.size() - 10,
                            std::vector<std::uint8_t>(payload + 10, payload + message->payload.size())});
    }
}

}  // namespace bench_support
