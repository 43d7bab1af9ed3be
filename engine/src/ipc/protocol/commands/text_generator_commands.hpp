#pragma once
// Text generator and layer timeline command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct TextGeneratorPlay {
    bool operator==(const TextGeneratorPlay&) const = default;
};

struct TextGeneratorStop {
    bool operator==(const TextGeneratorStop&) const = default;
};

struct TextGeneratorReset {
    bool operator==(const TextGeneratorReset&) const = default;
};

struct LayerTimelinePlay {
    bool operator==(const LayerTimelinePlay&) const = default;
};

struct LayerTimelineStop {
    bool operator==(const LayerTimelineStop&) const = default;
};

struct LayerTimelineReset {
    bool operator==(const LayerTimelineReset&) const = default;
};

}  // namespace ipc
