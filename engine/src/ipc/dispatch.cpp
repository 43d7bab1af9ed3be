#include "ipc/dispatch.hpp"

#include <exception>
#include <string>
#include <type_traits>

#include "common/logging.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/engine_state.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/layer_releases.hpp"

namespace ipc {

namespace {

template <class Command>
concept Executed = requires(const Command& command, const dispatcher::Request& request) {
    { dispatcher::handle(command, request) } -> std::same_as<IpcResponse>;
};

IpcResponse not_supported(std::string_view name, std::optional<std::uint32_t> message_id) {
    // An error, never a silent "ok": a client (or a relaying master) must
    // not believe a command took effect when nothing executed it.
    std::string message = "Command '";
    message += name;
    message += "' is not supported by this engine yet";
    return ErrorResponse{std::move(message), message_id};
}

}  // namespace

IpcResponse execute_command(const IpcCommand& command, engine::EngineState& state,
                            std::optional<std::uint32_t> message_id) {
    const dispatcher::EngineLayerReleases releases(state);
    const dispatcher::Request request{state.status,   state.switching, state.compositions, state.requests,
                                      state.media,    state.previews,  state.persisted,    state.blocking_work,
                                      releases,       state.devices->output_manager,
                                      *state.devices, state.playback,  message_id};
    try {
        return std::visit(
            [&](const auto& record) -> IpcResponse {
                if constexpr (Executed<std::decay_t<decltype(record)>>) {
                    return dispatcher::handle(record, request);
                } else {
                    return not_supported(command_name(command), message_id);
                }
            },
            command.variant());
    } catch (const std::exception& failure) {
        // A handler that fails half-way (a manager that throws, memory
        // running out) costs this one command, not the connection or the
        // engine.
        std::string message = "Failed to execute '";
        message.append(command_name(command));
        message.append("': ");
        message.append(failure.what());
        std::string line = "[IPC] ";
        line.append(message);
        common::log_error(line);
        return ErrorResponse{std::move(message), message_id};
    }
}

}  // namespace ipc
