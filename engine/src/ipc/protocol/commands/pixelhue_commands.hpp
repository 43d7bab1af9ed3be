#pragma once
// PixelHue processor command records.
// Member order is the order of the positional form. Every record names the
// processor by "host"; the PixelHue client does all talking to it.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

// The scene a layer command addresses when it names none: the preview.
inline std::string default_pixelhue_bus() { return "pvw"; }
// The processor's code for the preview region, passed to it unchanged.
constexpr std::uint8_t default_pixelhue_target_region() { return 4; }

struct PixelhueListPresets {
    std::string host{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PixelhueListPresets&) const = default;
};

struct PixelhueApplyPreset {
    std::string host{};
    std::string preset_guid{};
    std::uint32_t preset_serial{0};
    std::uint8_t target_region{default_pixelhue_target_region()};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PixelhueApplyPreset&) const = default;
};

struct PixelhueTake {
    std::string host{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PixelhueTake&) const = default;
};

struct PixelhueListScreens {
    std::string host{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PixelhueListScreens&) const = default;
};

struct PixelhueListInterfaces {
    std::string host{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PixelhueListInterfaces&) const = default;
};

struct PixelhueListLayers {
    std::string host{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PixelhueListLayers&) const = default;
};

// Ids, serials and sizes are read as sent; the PixelHue client refuses those
// of 0 or less, and looks up a source or connector type of 0 or less itself.
struct PixelhueUpsertLayer {
    std::string host{};
    std::int64_t screen_id{};
    std::string bus{default_pixelhue_bus()};
    std::int32_t serial{};
    std::int64_t source_id{};
    std::int32_t source_type{};
    std::int32_t connector_type{};
    std::int32_t x{};
    std::int32_t y{};
    std::uint32_t width{};
    std::uint32_t height{};
    std::optional<std::string> name{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PixelhueUpsertLayer&) const = default;
};

struct PixelhueSetLayerWindow {
    std::string host{};
    std::int64_t layer_id{};
    std::int32_t x{};
    std::int32_t y{};
    std::uint32_t width{};
    std::uint32_t height{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PixelhueSetLayerWindow&) const = default;
};

struct PixelhueDeleteLayer {
    std::string host{};
    std::int64_t layer_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const PixelhueDeleteLayer&) const = default;
};

}  // namespace ipc
