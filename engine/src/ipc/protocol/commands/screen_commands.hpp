#pragma once
// Screen, bus and viewport command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct ScreenCreate {
    bool operator==(const ScreenCreate&) const = default;
};

struct ScreenRename {
    std::string screen_id{};
    std::string new_screen_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const ScreenRename&) const = default;
};

struct ScreenDelete {
    bool operator==(const ScreenDelete&) const = default;
};

struct ScreensList {
    bool operator==(const ScreensList&) const = default;
};

struct BusGet {
    bool operator==(const BusGet&) const = default;
};

struct BusNoteSet {
    bool operator==(const BusNoteSet&) const = default;
};

struct ViewportSet {
    bool operator==(const ViewportSet&) const = default;
};

struct ViewportCapture {
    bool operator==(const ViewportCapture&) const = default;
};

}  // namespace ipc
