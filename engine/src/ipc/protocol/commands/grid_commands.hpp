#pragma once
// Grid document and playback command records.
// Member order is the order of the positional form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"
#include "json/value.hpp"

namespace ipc {

struct GridCreate {
    std::string grid_id{};
    std::optional<std::string> name{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridCreate&) const = default;
};

struct GridSave {
    std::string grid_id{};
    json::Value document{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridSave&) const = default;
};

struct GridSync {
    std::string grid_id{};
    json::Value document{};
    std::optional<bool> broadcast{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridSync&) const = default;
};

struct GridLoad {
    std::string grid_id{};
    std::optional<std::string> path{};
    std::optional<bool> apply_autostart{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridLoad&) const = default;
};

struct GridList {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridList&) const = default;
};

struct GridDelete {
    std::string grid_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridDelete&) const = default;
};

struct GridTrigger {
    std::string grid_id{};
    std::string layer_id{};
    std::string slot_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridTrigger&) const = default;
};

struct GridStopLayer {
    std::string grid_id{};
    std::string layer_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridStopLayer&) const = default;
};

struct GridClear {
    std::string grid_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridClear&) const = default;
};

struct GridPlayback {
    std::string grid_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridPlayback&) const = default;
};

struct GridSlotVideoSample {
    std::string grid_id{};
    std::string layer_id{};
    std::string slot_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridSlotVideoSample&) const = default;
};

struct GridThumbnailStore {
    std::string grid_id{};
    std::string layer_id{};
    std::string slot_id{};
    std::string data_url{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const GridThumbnailStore&) const = default;
};

}  // namespace ipc
