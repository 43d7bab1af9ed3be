#include "ipc/dispatch.hpp"

#include <string>

namespace ipc {

IpcResponse execute_command(const IpcCommand& command, engine::EngineState& /*state*/,
                            std::optional<std::uint32_t> message_id) {
    const std::string_view name = command_name(command);
    if (name == "engine.ping") {
        return PongResponse{};
    }
    // An error, never a silent "ok": a client (or a relaying master) must
    // not believe a command took effect when nothing executed it.
    std::string message = "Command '";
    message += name;
    message += "' is not supported by this engine yet";
    return ErrorResponse{std::move(message), message_id};
}

}  // namespace ipc
