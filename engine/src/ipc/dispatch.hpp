#pragma once
// The one dispatcher: every parsed command reaches it, whether it came over a
// TCP control connection or the browser's command socket, and it answers
// exactly once. It edits the engine state under its locks or queues a request
// for the frame loop, and never waits for the frame loop. Commands it does
// not execute yet are answered with an error, never a silent "ok".
#include <cstdint>
#include <optional>

#include "ipc/protocol/command.hpp"
#include "ipc/response.hpp"

namespace engine {
struct EngineState;
}

namespace ipc {

IpcResponse execute_command(const IpcCommand& command, engine::EngineState& state,
                            std::optional<std::uint32_t> message_id);

}  // namespace ipc
