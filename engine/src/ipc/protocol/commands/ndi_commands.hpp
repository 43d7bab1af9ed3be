#pragma once
// NDI source command records.
// Member order is the order of the positional form.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

// The discovery wait a client is assumed to offer when it names none.
constexpr std::uint32_t default_ndi_timeout() { return 1000; }

struct NdiDiscover {
    std::uint32_t timeout_ms{default_ndi_timeout()};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const NdiDiscover&) const = default;
};

struct NdiAddLayer {
    std::string layer_id{};
    std::string source_name{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const NdiAddLayer&) const = default;
};

struct NdiRemoveLayer {
    std::string layer_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const NdiRemoveLayer&) const = default;
};

struct NdiListLayers {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const NdiListLayers&) const = default;
};

struct NdiGetLayerInfo {
    std::string layer_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const NdiGetLayerInfo&) const = default;
};

// One PTZ operation. The action is kept as sent and the values unclamped:
// which values an action uses, and their ranges, are settled when it runs.
struct NdiPtz {
    std::string layer_id{};
    std::string action{};
    std::optional<float> pan{};
    std::optional<float> tilt{};
    std::optional<float> pan_speed{};
    std::optional<float> tilt_speed{};
    std::optional<float> zoom{};
    std::optional<float> zoom_speed{};
    std::optional<float> focus{};
    std::optional<float> focus_speed{};
    std::optional<float> iris{};
    std::optional<float> gain{};
    std::optional<float> shutter_speed{};
    std::optional<std::int32_t> preset{};
    std::optional<float> speed{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const NdiPtz&) const = default;
};

}  // namespace ipc
