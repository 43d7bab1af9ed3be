#pragma once
// Preset command records.
// Member order is the order of the positional form.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct PresetSave {
    std::string preset_id{};
    std::string name{};
    std::optional<std::string> description{};
    std::string screen_id{};
    std::string source_bus{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PresetSave&) const = default;
};

struct PresetLoad {
    std::string preset_id{};
    std::string screen_id{};
    std::string target_bus{};
    std::optional<bool> enable_transition{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PresetLoad&) const = default;
};

struct PresetList {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PresetList&) const = default;
};

struct PresetDelete {
    std::string preset_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PresetDelete&) const = default;
};

struct PresetRename {
    std::string preset_id{};
    std::string new_name{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PresetRename&) const = default;
};

}  // namespace ipc
