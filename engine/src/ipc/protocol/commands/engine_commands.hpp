#pragma once
// Engine, output and layer-slot command records.
// Member order is the order of the positional form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "compositor/layer_source.hpp"
#include "ipc/protocol/command.hpp"

namespace ipc {

// A partial Transform: each member not given leaves that part of the slot's
// transform as it was.
struct TransformParams {
    std::optional<std::array<float, 2>> position{};
    std::optional<std::array<float, 2>> scale{};
    std::optional<float> rotation{};
    bool operator==(const TransformParams&) const = default;
};

struct Ping {
    bool operator==(const Ping&) const = default;
};

struct OutputsList {
    bool operator==(const OutputsList&) const = default;
};

struct OutputCreate {
    std::string output_id{};
    std::uint32_t width{};
    std::uint32_t height{};
    std::optional<bool> fullscreen{};
    std::optional<std::uint32_t> display_index{};
    bool operator==(const OutputCreate&) const = default;
};

struct OutputDestroy {
    std::string output_id{};
    bool operator==(const OutputDestroy&) const = default;
};

struct LayerSet {
    std::uint32_t layer_id{};
    std::optional<bool> enabled{};
    std::optional<std::int32_t> z{};
    std::optional<float> opacity{};
    std::optional<TransformParams> transform{};
    std::optional<compositor::LayerSource> source{};
    bool operator==(const LayerSet&) const = default;
};

struct SceneReset {
    bool operator==(const SceneReset&) const = default;
};

struct TelemetrySubscribe {
    bool operator==(const TelemetrySubscribe&) const = default;
};

struct Shutdown {
    bool operator==(const Shutdown&) const = default;
};

}  // namespace ipc
