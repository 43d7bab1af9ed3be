#pragma once
// Snapshot, composition and settings command records.
// Member order is the order of the positional form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"
#include "settings/app_settings.hpp"

namespace ipc {

// "bus" is any text here; what it must name is the dispatcher's to judge.
struct SnapshotRequest {
    std::string screen_id{};
    std::string bus{};
    bool operator==(const SnapshotRequest&) const = default;
};

// A screen id that is none means the screen "main".
struct CompositionGet {
    std::optional<std::string> screen_id{};
    bool operator==(const CompositionGet&) const = default;
};

struct CompositionSet {
    std::optional<std::string> screen_id{};
    std::uint32_t width{};
    std::uint32_t height{};
    // None keeps the screen's frame rate.
    std::optional<double> target_fps{};
    bool operator==(const CompositionSet&) const = default;
};

struct SettingsGet {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SettingsGet&) const = default;
};

struct SettingsSave {
    settings::AppSettings settings{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SettingsSave&) const = default;
};

}  // namespace ipc
