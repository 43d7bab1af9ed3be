#pragma once
// The seam to the dispatcher: every parsed command reaches it and it answers
// exactly once. Only "engine.ping" is executed so far.
#include <cstdint>
#include <optional>

#include "ipc/command.hpp"
#include "ipc/response.hpp"

namespace engine {
struct EngineState;
}

namespace ipc {

IpcResponse execute_command(const IpcCommand& command, engine::EngineState& state,
                            std::optional<std::uint32_t> message_id);

}  // namespace ipc
