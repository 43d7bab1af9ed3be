#pragma once
// Media storage command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct StorageList {
    bool operator==(const StorageList&) const = default;
};

struct StorageUpload {
    bool operator==(const StorageUpload&) const = default;
};

struct StorageDelete {
    bool operator==(const StorageDelete&) const = default;
};

struct StorageGetPath {
    bool operator==(const StorageGetPath&) const = default;
};

}  // namespace ipc
