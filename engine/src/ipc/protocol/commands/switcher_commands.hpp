#pragma once
// Layer and switcher command records.
// Member order is the order of the positional form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "compositor/layer_source.hpp"
#include "ipc/protocol/command.hpp"
#include "switcher/layer_patch.hpp"
#include "switcher/presentation.hpp"

namespace ipc {

struct LayerAdd {
    std::string screen_id{};
    std::string bus{};
    compositor::LayerSource source{};
    bool skip_source_setup{false};
    std::optional<switcher::LayerPatch> patch{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const LayerAdd&) const = default;
};

struct LayerRemove {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    bool operator==(const LayerRemove&) const = default;
};

struct LayerPatch {
    std::string screen_id{};
    std::string bus{};
    std::string layer_id{};
    switcher::LayerPatch patch{};
    std::optional<compositor::LayerSource> source{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const LayerPatch&) const = default;
};

struct SwitcherTake {
    std::string screen_id{};
    std::optional<float> duration{};
    std::optional<bool> swap{};
    std::optional<switcher::TransitionType> transition{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SwitcherTake&) const = default;
};

struct SwitcherCut {
    std::string screen_id{};
    std::optional<bool> swap{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SwitcherCut&) const = default;
};

struct SwitcherSwap {
    std::string screen_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SwitcherSwap&) const = default;
};

struct SwitcherCopy {
    std::string screen_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SwitcherCopy&) const = default;
};

struct SwitcherClearPvw {
    std::string screen_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const SwitcherClearPvw&) const = default;
};

}  // namespace ipc
