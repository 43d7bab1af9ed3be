#pragma once
// The encoded access unit that the preview encoders hand to every streaming
// path: a plain value, so the state that keeps the latest frames needs no
// WebRTC session.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace webrtc {

// One encoded video access unit, shared read-only between the streams that
// send it, so a frame is never copied per client.
struct EncodedFrame {
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::uint64_t timestamp_us = 0;
    bool keyframe = false;
    // The frame's place in its stream: consecutive frames of one encoder
    // differ by one, so a sender that sends only the newest frame sees when
    // one it never sent lies between two it did. Never on the wire.
    std::uint64_t sequence = 0;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::string codec;  // WebCodecs codec string, e.g. "avc1.640028"
};

}  // namespace webrtc
