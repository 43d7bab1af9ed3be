#include "webserver/ipc_json_action.hpp"

#include <variant>

#include <nlohmann/json.hpp>

#include "common/concat.hpp"
#include "common/text.hpp"
#include "ipc/response.hpp"

namespace webserver {

unsigned status_for_command_error(std::string_view message) {
    const std::string lower = common::ascii_lowercase(message);
    if (lower.find("not found") != std::string::npos) {
        return 404;
    }
    if (lower.find("not loaded") != std::string::npos || lower.find("activate it") != std::string::npos) {
        return 409;
    }
    return 400;
}

ActionOutcome run_ipc_json_action(engine::EngineState& state, const ipc::CommandHooks& hooks,
                                  const nlohmann::json& command, std::string_view label) {
    std::string text;
    try {
        text = command.dump();
    } catch (const nlohmann::json::exception& failure) {
        return std::unexpected(ActionFailure{500, common::concat("Failed to encode timeline command: ", failure.what())});
    }
    const ipc::IpcResponse reply = ipc::handle_command(text, state, hooks);
    if (const auto* ok = std::get_if<ipc::OkResponse>(&reply)) {
        return ok->message;
    }
    if (const auto* error = std::get_if<ipc::ErrorResponse>(&reply)) {
        return std::unexpected(ActionFailure{status_for_command_error(error->message), error->message});
    }
    return common::concat("Timeline command '", label, "' executed");
}

}  // namespace webserver
