#include "webserver/h264_messages.hpp"

#include <set>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "webrtc/webrtc_manager.hpp"

namespace webserver {

std::vector<std::uint8_t> build_preview_packet(PreviewBus bus, const webrtc::EncodedFrame& frame) {
    const std::size_t length = frame.data ? frame.data->size() : 0;
    std::vector<std::uint8_t> packet;
    packet.reserve(length + 10);
    packet.push_back(static_cast<std::uint8_t>(bus));
    packet.push_back(frame.keyframe ? 1 : 0);
    for (int shift = 56; shift >= 0; shift -= 8) {
        packet.push_back(static_cast<std::uint8_t>(frame.timestamp_us >> shift));
    }
    if (frame.data) {
        packet.insert(packet.end(), frame.data->begin(), frame.data->end());
    }
    return packet;
}

std::optional<StreamSubscription> parse_stream_command(std::string_view text) {
    const nlohmann::json command = nlohmann::json::parse(text, nullptr, false);
    if (!command.is_object()) {
        return std::nullopt;
    }
    const auto cmd = command.find("cmd");
    if (cmd == command.end() || !cmd->is_string()) {
        return std::nullopt;
    }
    StreamSubscription subscription;
    if (*cmd == "start_h264_atlas_stream") {
        subscription.atlas = true;
        return subscription;
    }
    if (*cmd != "start_h264_stream") {
        return std::nullopt;
    }
    if (auto id = command.find("screen_id"); id != command.end() && id->is_string()) {
        subscription.screen_id = id->get<std::string>();
    }
    const auto width = command.find("max_canvas_width");
    const auto height = command.find("max_canvas_height");
    if (width != command.end() && height != command.end() && width->is_number_unsigned() &&
        height->is_number_unsigned() && width->get<std::uint64_t>() <= UINT32_MAX &&
        height->get<std::uint64_t>() <= UINT32_MAX) {
        subscription.canvas_limit =
            normalize_preview_stream_size(width->get<std::uint32_t>(), height->get<std::uint32_t>());
    }
    std::set<std::string> buses;
    if (auto listed = command.find("buses"); listed != command.end() && listed->is_array()) {
        for (const auto& item : *listed) {
            if (!item.is_string()) {
                continue;
            }
            std::string bus = common::ascii_lowercase(common::trim_unicode_whitespace(item.get<std::string>()));
            if (bus == "pgm" || bus == "pvw") {
                buses.insert(std::move(bus));
            }
        }
    }
    // Nothing usable subscribes both buses.
    subscription.program = buses.empty() || buses.contains("pgm");
    subscription.preview = buses.empty() || buses.contains("pvw");
    return subscription;
}

std::string greeting_message() {
    return nlohmann::json{{"message", "H.264 WebCodecs stream ready"}, {"type", "connected"}}.dump();
}

std::string stream_started_message(const StreamSubscription& subscription) {
    if (subscription.atlas) {
        return nlohmann::json{{"buses", {"atlas"}}, {"mode", "atlas"}, {"type", "stream_started"}}.dump();
    }
    nlohmann::json buses = nlohmann::json::array();
    if (subscription.program) buses.push_back("pgm");
    if (subscription.preview) buses.push_back("pvw");
    return nlohmann::json{{"buses", std::move(buses)}, {"screen_id", subscription.screen_id}, {"type", "stream_started"}}
        .dump();
}

std::string codec_config_message(const std::string& screen_id, std::uint32_t composition_width,
                                 std::uint32_t composition_height, StreamSize stream_size, const std::string& codec,
                                 std::uint32_t framerate) {
    const nlohmann::json bus{
        {"codec", codec}, {"framerate", framerate}, {"height", stream_size.second}, {"width", stream_size.first}};
    return nlohmann::json{{"composition_height", composition_height},
                          {"composition_width", composition_width},
                          {"pgm", bus},
                          {"pvw", bus},
                          {"screen_id", screen_id},
                          {"type", "codec_config"}}
        .dump();
}

std::string stream_reset_message(std::uint64_t epoch, const std::string& screen_id) {
    return nlohmann::json{{"reset_epoch", epoch}, {"screen_id", screen_id}, {"type", "stream_reset"}}.dump();
}

}  // namespace webserver
