#pragma once
// Shader, TouchEngine and effect plug-in command records.
// Member order is the order of the positional form; a record still without
// members reads like a unit command until its members are declared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

struct ShaderLoad {
    bool operator==(const ShaderLoad&) const = default;
};

struct ShaderUnload {
    bool operator==(const ShaderUnload&) const = default;
};

struct ShaderUpdateInput {
    bool operator==(const ShaderUpdateInput&) const = default;
};

struct ShaderGetInfo {
    bool operator==(const ShaderGetInfo&) const = default;
};

struct TouchLoad {
    bool operator==(const TouchLoad&) const = default;
};

struct TouchUnload {
    bool operator==(const TouchUnload&) const = default;
};

struct TouchUpdateInput {
    bool operator==(const TouchUpdateInput&) const = default;
};

struct TouchGetInfo {
    bool operator==(const TouchGetInfo&) const = default;
};

struct OvfxScan {
    bool operator==(const OvfxScan&) const = default;
};

struct OvfxList {
    bool operator==(const OvfxList&) const = default;
};

struct OvfxLoad {
    bool operator==(const OvfxLoad&) const = default;
};

struct OvfxUnload {
    bool operator==(const OvfxUnload&) const = default;
};

struct OvfxAction {
    bool operator==(const OvfxAction&) const = default;
};

struct OvfxParams {
    bool operator==(const OvfxParams&) const = default;
};

}  // namespace ipc
