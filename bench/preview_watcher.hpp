#pragma once
// One browser watching a screen's previews, as the web app's screen viewer
// does: a WebSocket on "/ws/h264" asking for program and preview, every
// message read as it comes, on a thread of its own until a set time. It keeps
// what arrives (the packets' data too, so the pictures sent can be decoded
// afterwards); it decodes nothing while it watches.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench_support {

struct PreviewPacket {
    std::chrono::steady_clock::time_point arrived;
    std::uint8_t bus = 0;
    bool keyframe = false;
    std::size_t bytes = 0;
    std::vector<std::uint8_t> data;  // the H.264 access unit, Annex B
};

struct PreviewFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t framerate = 0;
    std::string codec;
};

class PreviewWatcher {
public:
    PreviewWatcher(std::uint16_t web_port, std::string screen_id, std::chrono::steady_clock::time_point until);
    ~PreviewWatcher();
    PreviewWatcher(const PreviewWatcher&) = delete;
    PreviewWatcher& operator=(const PreviewWatcher&) = delete;

    // Waits for the watch to end; what follows is read after it.
    void join();
    const std::vector<PreviewPacket>& packets() const { return packets_; }
    const std::optional<PreviewFormat>& format() const { return format_; }
    const std::string& error() const { return error_; }

private:
    void run(std::uint16_t web_port, const std::string& screen_id, std::chrono::steady_clock::time_point until);

    std::vector<PreviewPacket> packets_;
    std::optional<PreviewFormat> format_;
    std::string error_;
    std::thread thread_;
};

}  // namespace bench_support
