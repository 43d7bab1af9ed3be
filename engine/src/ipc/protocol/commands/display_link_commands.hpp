#pragma once
// Display-link source command records.
// Member order is the order of the positional form.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"
#include "ipc/protocol/commands/ndi_commands.hpp"

namespace ipc {

struct OrvaneDisplayDiscover {
    // The same discovery wait that "ndi.discover" offers by default.
    std::uint32_t timeout_ms{default_ndi_timeout()};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OrvaneDisplayDiscover&) const = default;
};

// The stream members are copied by the client from one discovered source.
struct OrvaneDisplayAddLayer {
    std::string layer_id{};
    std::string stream_id{};
    std::string name{};
    std::string host{};
    std::uint16_t control_port{};
    std::optional<std::uint32_t> display{};
    std::optional<std::string> codec{};
    std::optional<std::string> transport{};
    std::optional<std::string> signaling{};
    std::optional<std::string> version{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OrvaneDisplayAddLayer&) const = default;
};

// Size and quality are wishes; the executing side bounds them.
struct OrvaneDisplayGetThumbnail {
    std::string stream_id{};
    std::string name{};
    std::string host{};
    std::uint16_t control_port{};
    std::optional<std::uint32_t> display{};
    std::optional<std::string> codec{};
    std::optional<std::string> transport{};
    std::optional<std::string> signaling{};
    std::optional<std::string> version{};
    std::optional<std::uint32_t> max_width{};
    std::optional<std::uint32_t> max_height{};
    std::optional<std::uint8_t> quality{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OrvaneDisplayGetThumbnail&) const = default;
};

struct OrvaneDisplayRemoveLayer {
    std::string layer_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OrvaneDisplayRemoveLayer&) const = default;
};

struct OrvaneDisplayListLayers {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OrvaneDisplayListLayers&) const = default;
};

struct OrvaneDisplayGetLayerInfo {
    std::string layer_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OrvaneDisplayGetLayerInfo&) const = default;
};

struct OrvaneDisplayRequestKeyframe {
    std::string layer_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OrvaneDisplayRequestKeyframe&) const = default;
};

// Any depth is read; only 8 and 10 are executed.
struct OrvaneDisplaySetDecodeBitDepth {
    std::string layer_id{};
    std::uint8_t bit_depth{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OrvaneDisplaySetDecodeBitDepth&) const = default;
};

// The action stays text here: which words mean previous or next is the
// receiver's to decide when the command is executed.
struct OrvaneDisplayKeyboardAction {
    std::string layer_id{};
    std::string action{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OrvaneDisplayKeyboardAction&) const = default;
};

}  // namespace ipc
