#pragma once
// Display-link source command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct OrvaneDisplayDiscover {
    bool operator==(const OrvaneDisplayDiscover&) const = default;
};

struct OrvaneDisplayAddLayer {
    bool operator==(const OrvaneDisplayAddLayer&) const = default;
};

struct OrvaneDisplayGetThumbnail {
    bool operator==(const OrvaneDisplayGetThumbnail&) const = default;
};

struct OrvaneDisplayRemoveLayer {
    bool operator==(const OrvaneDisplayRemoveLayer&) const = default;
};

struct OrvaneDisplayListLayers {
    bool operator==(const OrvaneDisplayListLayers&) const = default;
};

struct OrvaneDisplayGetLayerInfo {
    bool operator==(const OrvaneDisplayGetLayerInfo&) const = default;
};

struct OrvaneDisplayRequestKeyframe {
    bool operator==(const OrvaneDisplayRequestKeyframe&) const = default;
};

struct OrvaneDisplaySetDecodeBitDepth {
    bool operator==(const OrvaneDisplaySetDecodeBitDepth&) const = default;
};

struct OrvaneDisplayKeyboardAction {
    bool operator==(const OrvaneDisplayKeyboardAction&) const = default;
};

}  // namespace ipc
