#pragma once
// AirPlay receiver command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct AirPlayStart {
    bool operator==(const AirPlayStart&) const = default;
};

struct AirPlayStop {
    bool operator==(const AirPlayStop&) const = default;
};

struct AirPlayStartShm {
    bool operator==(const AirPlayStartShm&) const = default;
};

struct AirPlayStopShm {
    bool operator==(const AirPlayStopShm&) const = default;
};

struct AirPlayStartStdout {
    bool operator==(const AirPlayStartStdout&) const = default;
};

struct AirPlayStopStdout {
    bool operator==(const AirPlayStopStdout&) const = default;
};

struct AirPlayStartNative {
    bool operator==(const AirPlayStartNative&) const = default;
};

struct AirPlayStopNative {
    bool operator==(const AirPlayStopNative&) const = default;
};

struct AirPlayRename {
    bool operator==(const AirPlayRename&) const = default;
};

struct AirPlayGetResolution {
    bool operator==(const AirPlayGetResolution&) const = default;
};

struct AirPlayList {
    bool operator==(const AirPlayList&) const = default;
};

}  // namespace ipc
