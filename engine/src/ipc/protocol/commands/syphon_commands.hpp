#pragma once
// Syphon source command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct SyphonDiscover {
    bool operator==(const SyphonDiscover&) const = default;
};

struct SyphonAddLayer {
    bool operator==(const SyphonAddLayer&) const = default;
};

struct SyphonRemoveLayer {
    bool operator==(const SyphonRemoveLayer&) const = default;
};

struct SyphonListLayers {
    bool operator==(const SyphonListLayers&) const = default;
};

struct SyphonGetLayerInfo {
    bool operator==(const SyphonGetLayerInfo&) const = default;
};

}  // namespace ipc
