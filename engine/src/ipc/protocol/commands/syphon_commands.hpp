#pragma once
// Syphon source command records.
// Member order is the order of the positional form.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct SyphonDiscover {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SyphonDiscover&) const = default;
};

struct SyphonAddLayer {
    std::string layer_id{};
    std::string server_uuid{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SyphonAddLayer&) const = default;
};

struct SyphonRemoveLayer {
    std::string layer_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SyphonRemoveLayer&) const = default;
};

struct SyphonListLayers {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SyphonListLayers&) const = default;
};

struct SyphonGetLayerInfo {
    std::string layer_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SyphonGetLayerInfo&) const = default;
};

}  // namespace ipc
