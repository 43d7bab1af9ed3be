#pragma once
// Preset command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct PresetSave {
    bool operator==(const PresetSave&) const = default;
};

struct PresetLoad {
    bool operator==(const PresetLoad&) const = default;
};

struct PresetList {
    bool operator==(const PresetList&) const = default;
};

struct PresetDelete {
    bool operator==(const PresetDelete&) const = default;
};

struct PresetRename {
    bool operator==(const PresetRename&) const = default;
};

}  // namespace ipc
