#pragma once
// Snapshot, composition and settings command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct SnapshotRequest {
    bool operator==(const SnapshotRequest&) const = default;
};

struct CompositionGet {
    bool operator==(const CompositionGet&) const = default;
};

struct CompositionSet {
    bool operator==(const CompositionSet&) const = default;
};

struct SettingsGet {
    bool operator==(const SettingsGet&) const = default;
};

struct SettingsSave {
    bool operator==(const SettingsSave&) const = default;
};

}  // namespace ipc
