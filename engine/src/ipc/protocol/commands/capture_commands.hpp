#pragma once
// Capture and desktop-capture command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct CaptureListDevices {
    bool operator==(const CaptureListDevices&) const = default;
};

struct CaptureStart {
    bool operator==(const CaptureStart&) const = default;
};

struct CaptureStop {
    bool operator==(const CaptureStop&) const = default;
};

struct DesktopCaptureListSources {
    bool operator==(const DesktopCaptureListSources&) const = default;
};

struct DesktopCaptureStart {
    bool operator==(const DesktopCaptureStart&) const = default;
};

struct DesktopCaptureStop {
    bool operator==(const DesktopCaptureStop&) const = default;
};

struct DesktopCaptureListSessions {
    bool operator==(const DesktopCaptureListSessions&) const = default;
};

}  // namespace ipc
