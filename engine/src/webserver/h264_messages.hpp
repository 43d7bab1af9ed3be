#pragma once
// The "/ws/h264" wire: the subscription commands a browser sends, the JSON
// messages that describe a stream (members in name order) and the binary
// packet that carries one access unit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webserver/preview_stream.hpp"

namespace webrtc {
struct EncodedFrame;
}

namespace webserver {

enum class PreviewBus : std::uint8_t { program = 0, preview = 1, atlas = 2 };

// Byte 0 bus, byte 1 key-frame flag, bytes 2..9 the presentation time in
// microseconds (big-endian), then the access unit as the encoder made it.
std::vector<std::uint8_t> build_preview_packet(PreviewBus bus, const webrtc::EncodedFrame& frame);

struct StreamSubscription {
    bool atlas = false;
    std::string screen_id = "main";
    bool program = true;
    bool preview = true;
    // Both "max_canvas_width" and "max_canvas_height", normalised.
    std::optional<StreamSize> canvas_limit;
};

// None for text that is not JSON or whose "cmd" is neither
// "start_h264_stream" nor "start_h264_atlas_stream".
std::optional<StreamSubscription> parse_stream_command(std::string_view text);

std::string greeting_message();
std::string stream_started_message(const StreamSubscription& subscription);
std::string codec_config_message(const std::string& screen_id, std::uint32_t composition_width,
                                 std::uint32_t composition_height, StreamSize stream_size, const std::string& codec,
                                 std::uint32_t framerate);
std::string stream_reset_message(std::uint64_t epoch, const std::string& screen_id);

}  // namespace webserver
