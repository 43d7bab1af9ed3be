#pragma once
// Video clip, PDF page and still-image command records.
// Member order is the order of the positional form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct VideoLoad {
    std::string video_id{};
    std::string path{};
    bool operator==(const VideoLoad&) const = default;
};

struct VideoUnload {
    std::string video_id{};
    bool operator==(const VideoUnload&) const = default;
};

struct VideoPlay {
    std::string video_id{};
    bool operator==(const VideoPlay&) const = default;
};

struct VideoPause {
    std::string video_id{};
    bool operator==(const VideoPause&) const = default;
};

struct VideoStop {
    std::string video_id{};
    bool operator==(const VideoStop&) const = default;
};

struct VideoSeek {
    std::string video_id{};
    double time{};
    bool operator==(const VideoSeek&) const = default;
};

struct VideoSetLoop {
    std::string video_id{};
    bool enabled{false};
    bool operator==(const VideoSetLoop&) const = default;
};

struct VideoSetPlaybackMode {
    std::string video_id{};
    std::string mode{};
    bool operator==(const VideoSetPlaybackMode&) const = default;
};

struct VideoSetSpeed {
    std::string video_id{};
    float speed{};
    bool operator==(const VideoSetSpeed&) const = default;
};

struct VideoSetVolume {
    std::string video_id{};
    float volume{};
    bool operator==(const VideoSetVolume&) const = default;
};

struct VideoSetMute {
    std::string video_id{};
    bool mute{false};
    bool operator==(const VideoSetMute&) const = default;
};

struct VideoGetInfo {
    std::string video_id{};
    bool operator==(const VideoGetInfo&) const = default;
};

struct PdfGetInfo {
    std::string pdf_id{};
    std::optional<std::string> path{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PdfGetInfo&) const = default;
};

struct PdfPageSet {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    std::uint32_t page{};
    std::optional<bool> transition_enabled{};
    std::optional<float> transition_duration{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PdfPageSet&) const = default;
};

struct PdfPageNext {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    std::optional<bool> transition_enabled{};
    std::optional<float> transition_duration{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PdfPageNext&) const = default;
};

struct PdfPagePrev {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    std::optional<bool> transition_enabled{};
    std::optional<float> transition_duration{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PdfPagePrev&) const = default;
};

struct VideoSetDirection {
    std::string video_id{};
    std::int8_t direction{};
    bool operator==(const VideoSetDirection&) const = default;
};

struct VideoSetSeekIn {
    std::string video_id{};
    std::optional<double> time{};
    bool operator==(const VideoSetSeekIn&) const = default;
};

struct VideoSetSeekOut {
    std::string video_id{};
    std::optional<double> time{};
    bool operator==(const VideoSetSeekOut&) const = default;
};

struct ImageLoad {
    std::string image_id{};
    std::string path{};
    bool operator==(const ImageLoad&) const = default;
};

struct ImageUnload {
    std::string image_id{};
    bool operator==(const ImageUnload&) const = default;
};

}  // namespace ipc
