#pragma once
// PixelHue processor command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct PixelhueListPresets {
    bool operator==(const PixelhueListPresets&) const = default;
};

struct PixelhueApplyPreset {
    bool operator==(const PixelhueApplyPreset&) const = default;
};

struct PixelhueTake {
    bool operator==(const PixelhueTake&) const = default;
};

struct PixelhueListScreens {
    bool operator==(const PixelhueListScreens&) const = default;
};

struct PixelhueListInterfaces {
    bool operator==(const PixelhueListInterfaces&) const = default;
};

struct PixelhueListLayers {
    bool operator==(const PixelhueListLayers&) const = default;
};

struct PixelhueUpsertLayer {
    bool operator==(const PixelhueUpsertLayer&) const = default;
};

struct PixelhueSetLayerWindow {
    bool operator==(const PixelhueSetLayerWindow&) const = default;
};

struct PixelhueDeleteLayer {
    bool operator==(const PixelhueDeleteLayer&) const = default;
};

}  // namespace ipc
