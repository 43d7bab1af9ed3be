#pragma once
// Text generator and layer timeline command records.
// Member order is the order of the positional form.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct TextGeneratorPlay {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    bool operator==(const TextGeneratorPlay&) const = default;
};

struct TextGeneratorStop {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    bool operator==(const TextGeneratorStop&) const = default;
};

struct TextGeneratorReset {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    bool operator==(const TextGeneratorReset&) const = default;
};

struct LayerTimelinePlay {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    bool operator==(const LayerTimelinePlay&) const = default;
};

struct LayerTimelineStop {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    bool operator==(const LayerTimelineStop&) const = default;
};

struct LayerTimelineReset {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    bool operator==(const LayerTimelineReset&) const = default;
};

}  // namespace ipc
