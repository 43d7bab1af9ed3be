#pragma once
// Capture and desktop-capture command records.
// Member order is the order of the positional form.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

// Both start commands share these, so an absent size or rate means the same
// picture whichever kind of capture is asked for.
constexpr std::uint32_t default_capture_width() { return 1920; }
constexpr std::uint32_t default_capture_height() { return 1080; }
constexpr double default_capture_fps() { return 60.0; }
constexpr bool default_show_cursor() { return true; }

struct CaptureListDevices {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const CaptureListDevices&) const = default;
};

// No message id member: the control server reads it from the text itself.
struct CaptureStart {
    std::string capture_id{};
    std::string device_id{};
    std::optional<std::string> connector_id{};
    std::uint32_t width{default_capture_width()};
    std::uint32_t height{default_capture_height()};
    double fps{default_capture_fps()};
    bool operator==(const CaptureStart&) const = default;
};

struct CaptureStop {
    std::string capture_id{};
    bool operator==(const CaptureStop&) const = default;
};

struct DesktopCaptureListSources {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const DesktopCaptureListSources&) const = default;
};

// The mode is kept as sent; the desktop capture normalises it when it starts.
struct DesktopCaptureStart {
    std::string capture_id{};
    std::string mode{};
    std::optional<std::string> target_id{};
    std::uint32_t width{default_capture_width()};
    std::uint32_t height{default_capture_height()};
    double fps{default_capture_fps()};
    bool show_cursor{default_show_cursor()};
    bool operator==(const DesktopCaptureStart&) const = default;
};

struct DesktopCaptureStop {
    std::string capture_id{};
    bool operator==(const DesktopCaptureStop&) const = default;
};

struct DesktopCaptureListSessions {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const DesktopCaptureListSessions&) const = default;
};

}  // namespace ipc
