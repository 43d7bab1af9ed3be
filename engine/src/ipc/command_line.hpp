#pragma once
// One command line in, exactly one reply out: the same steps serve a TCP
// control connection and, later, the browser's command WebSocket.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/protocol/command.hpp"
#include "ipc/response.hpp"

namespace engine {
struct EngineState;
}

namespace ipc {

// Where a master sends a relayable command; made per command.
struct RelayConfig {
    std::string slave_address;  // trimmed "host:port"
    std::chrono::milliseconds timeout{50};
    bool operator==(const RelayConfig&) const = default;
};

using DispatchFunction =
    std::function<IpcResponse(const IpcCommand&, engine::EngineState&, std::optional<std::uint32_t>)>;
// Takes the text to send (already marked as relayed) and where to send it.
using RelayFunction = std::function<void(std::string, RelayConfig)>;

struct CommandHooks {
    DispatchFunction dispatch;  // empty: execute_command
    RelayFunction relay;        // empty: nothing is forwarded
};

// The low 32 bits of a non-negative integer "message_id" of a whole-text
// JSON object; none for anything else (a string, 7.0, -1, two objects).
std::optional<std::uint32_t> extract_message_id(std::string_view text);

// A member every forwarded command carries, so the engine that receives it
// never forwards it again: two masters pointing at each other would
// otherwise pass one command back and forth for ever.
inline constexpr std::string_view kRelayedMember = "relayed_by_master";

// The trimmed command text with the relay mark added; none when the text is
// not a JSON object (the array form has no place for the mark).
std::optional<std::string> mark_as_relayed(std::string_view trimmed_command);

// A command line's reply and the id it goes out with: the line's own
// "message_id" by the rule of extract_message_id, taken in the same reading
// of the text as the command.
struct AnsweredCommand {
    IpcResponse reply;
    std::optional<std::uint32_t> message_id;
};

AnsweredCommand handle_command_line(std::string_view text, engine::EngineState& state, const CommandHooks& hooks);
IpcResponse handle_command(std::string_view text, engine::EngineState& state, const CommandHooks& hooks);

std::uint64_t unix_time_ms();

}  // namespace ipc
