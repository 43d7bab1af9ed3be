#pragma once
// Media storage command records.
// Member order is the order of the positional form.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct StorageList {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const StorageList&) const = default;
};

struct StorageUpload {
    std::string media_id{};
    std::string filename{};
    std::string data{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const StorageUpload&) const = default;
};

struct StorageDelete {
    std::string media_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const StorageDelete&) const = default;
};

struct StorageGetPath {
    std::string media_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const StorageGetPath&) const = default;
};

}  // namespace ipc
