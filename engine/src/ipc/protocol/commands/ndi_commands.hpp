#pragma once
// NDI source command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct NdiDiscover {
    bool operator==(const NdiDiscover&) const = default;
};

struct NdiAddLayer {
    bool operator==(const NdiAddLayer&) const = default;
};

struct NdiRemoveLayer {
    bool operator==(const NdiRemoveLayer&) const = default;
};

struct NdiListLayers {
    bool operator==(const NdiListLayers&) const = default;
};

struct NdiGetLayerInfo {
    bool operator==(const NdiGetLayerInfo&) const = default;
};

struct NdiPtz {
    bool operator==(const NdiPtz&) const = default;
};

}  // namespace ipc
