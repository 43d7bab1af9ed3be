#pragma once
// REST handlers that act through a control command: the command, as the
// JSON object a "/ws" or TCP client would send, takes the one command path
// (parse, dispatch, relay) and its reply becomes an HTTP outcome.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ipc/command_line.hpp"

namespace engine {
struct EngineState;
}

namespace webserver {

struct ActionFailure {
    unsigned status = 400;  // HTTP status
    std::string message;
    bool operator==(const ActionFailure&) const = default;
};

// The success message, or the failure to answer with.
using ActionOutcome = std::expected<std::string, ActionFailure>;

// The HTTP status of a command's error text, by the phrases clients rely on
// (ASCII case ignored, first match wins): "not found" 404, "not loaded" 409,
// "activate it" 409, anything else 400.
unsigned status_for_command_error(std::string_view message);

// `label` names the action in the success message of a data reply:
// "Timeline command '<label>' executed".
ActionOutcome run_ipc_json_action(engine::EngineState& state, const ipc::CommandHooks& hooks,
                                  const nlohmann::json& command, std::string_view label);

}  // namespace webserver
