#pragma once
// Screen, bus and viewport command records.
// Member order is the order of the positional form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct ScreenCreate {
    // None lets the switcher choose the new screen's id.
    std::optional<std::string> screen_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const ScreenCreate&) const = default;
};

struct ScreenRename {
    std::string screen_id{};
    std::string new_screen_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const ScreenRename&) const = default;
};

struct ScreenDelete {
    std::string screen_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const ScreenDelete&) const = default;
};

struct ScreensList {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const ScreensList&) const = default;
};

// "bus" is any text here; the dispatcher accepts only "pgm" and "pvw".
struct BusGet {
    std::string screen_id{};
    std::string bus{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const BusGet&) const = default;
};

struct BusNoteSet {
    std::string screen_id{};
    std::string bus{};
    // None clears the bus's note.
    std::optional<std::string> note{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const BusNoteSet&) const = default;
};

struct ViewportSet {
    std::string screen_id{};
    std::string bus{};
    // A flag that is none keeps the viewport's current value.
    std::optional<bool> ftb{};
    std::optional<bool> freeze{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const ViewportSet&) const = default;
};

struct ViewportCapture {
    std::string screen_id{};
    std::string bus{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const ViewportCapture&) const = default;
};

}  // namespace ipc
