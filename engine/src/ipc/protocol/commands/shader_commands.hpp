#pragma once
// Shader, TouchEngine and effect plug-in command records.
// Member order is the order of the positional form.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"
#include "json/value.hpp"

namespace ipc {

struct ShaderLoad {
    std::string shader_id{};
    std::string path{};
    bool operator==(const ShaderLoad&) const = default;
};

struct ShaderUnload {
    std::string shader_id{};
    bool operator==(const ShaderUnload&) const = default;
};

struct ShaderUpdateInput {
    std::string shader_id{};
    // None, empty or blank all mean the shared instance; the renderer decides.
    std::optional<std::string> instance_id{};
    std::string input_name{};
    // Taken as sent (null included): it is fitted to the input's kind only
    // when the frame loop applies it.
    json::Value value{};
    bool operator==(const ShaderUpdateInput&) const = default;
};

struct ShaderGetInfo {
    std::string shader_id{};
    bool operator==(const ShaderGetInfo&) const = default;
};

struct TouchLoad {
    std::string tox_id{};
    std::string path{};
    bool operator==(const TouchLoad&) const = default;
};

struct TouchUnload {
    std::string tox_id{};
    bool operator==(const TouchUnload&) const = default;
};

struct TouchUpdateInput {
    std::string tox_id{};
    std::string input_name{};
    json::Value value{};
    bool operator==(const TouchUpdateInput&) const = default;
};

struct TouchGetInfo {
    std::string tox_id{};
    bool operator==(const TouchGetInfo&) const = default;
};

struct OvfxScan {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OvfxScan&) const = default;
};

struct OvfxList {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OvfxList&) const = default;
};

struct OvfxLoad {
    std::string plugin_id{};
    std::optional<std::string> bundle_path{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OvfxLoad&) const = default;
};

struct OvfxUnload {
    std::string plugin_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OvfxUnload&) const = default;
};

struct OvfxAction {
    std::string plugin_id{};
    std::optional<std::string> bundle_path{};
    std::string action{};
    // Handed to the plug-in as text; none hands it "{}".
    std::optional<json::Value> payload{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OvfxAction&) const = default;
};

struct OvfxParams {
    std::string plugin_id{};
    std::optional<std::string> bundle_path{};
    std::optional<json::Value> payload{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const OvfxParams&) const = default;
};

}  // namespace ipc
