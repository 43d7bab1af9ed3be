#pragma once
// The one reply the engine gives to each control command. Only the engine-
// level kinds exist so far; the kinds of the other command families join this
// variant as their commands are executed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"

namespace ipc {

struct OkResponse {
    std::string message;
    std::optional<std::uint32_t> message_id;
    bool operator==(const OkResponse&) const = default;
};

struct ErrorResponse {
    std::string message;
    std::optional<std::uint32_t> message_id;
    bool operator==(const ErrorResponse&) const = default;
};

// Declares no message id of its own: the command handler adds the command's.
struct PongResponse {
    std::string version = "0.1.0";
    bool operator==(const PongResponse&) const = default;
};

using IpcResponse = std::variant<OkResponse, ErrorResponse, PongResponse>;

inline constexpr std::string_view kEngineVersion = "0.1.0";

std::string_view response_type(const IpcResponse& response);  // "ok", "error", "pong"
bool is_error(const IpcResponse& response);

// Members end up in name order because nlohmann's default object keeps its
// keys sorted; every reply is built in such a value before it is written.
nlohmann::json response_to_value(const IpcResponse& response);

// Compact text without the line feed; the command's id is added when the
// reply carries none. Fails only when the value cannot be written (text that
// is not UTF-8).
common::Result<std::string> serialize_response_for_client(const IpcResponse& response,
                                                          std::optional<std::uint32_t> message_id);

}  // namespace ipc
