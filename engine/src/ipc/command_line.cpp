#include "ipc/command_line.hpp"

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "engine_state/engine_state.hpp"
#include "ipc/dispatch.hpp"
#include "ipc/relay.hpp"

namespace ipc {

namespace {

// Both the id and the relay mark must come from the whole text, exactly as
// the command parse sees it, so one parse serves both.
struct Envelope {
    std::optional<std::uint32_t> message_id;
    bool relayed = false;
};

Envelope read_envelope(std::string_view text) {
    Envelope envelope;
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!value.is_object()) {
        return envelope;
    }
    if (auto id = value.find("message_id"); id != value.end() && id->is_number_unsigned()) {
        envelope.message_id = static_cast<std::uint32_t>(id->get<std::uint64_t>());
    }
    if (auto mark = value.find(kRelayedMember); mark != value.end()) {
        envelope.relayed = mark->is_boolean() && mark->get<bool>();
    }
    return envelope;
}

}  // namespace

std::optional<std::uint32_t> extract_message_id(std::string_view text) { return read_envelope(text).message_id; }

std::optional<std::string> mark_as_relayed(std::string_view trimmed_command) {
    if (trimmed_command.size() < 2 || trimmed_command.front() != '{' || trimmed_command.back() != '}') {
        return std::nullopt;
    }
    std::string_view inner = trimmed_command.substr(1, trimmed_command.size() - 2);
    std::string marked(trimmed_command.substr(0, trimmed_command.size() - 1));
    if (!common::trim_unicode_whitespace(inner).empty()) {
        marked += ',';
    }
    marked += '"';
    marked += kRelayedMember;
    marked += "\":true}";
    return marked;
}

IpcResponse handle_command(std::string_view text, engine::EngineState& state, const CommandHooks& hooks) {
    const std::string_view trimmed = common::trim_unicode_whitespace(text);
    const Envelope envelope = read_envelope(trimmed);
    auto command = parse_command(trimmed);
    if (!command) {
        std::string message = "Invalid command: ";
        message += command.error();
        return ErrorResponse{std::move(message), envelope.message_id};
    }
    // Read before executing: the settings at this moment decide, even when
    // the command itself changes them.
    std::optional<RelayConfig> relay;
    if (hooks.relay && !envelope.relayed) {
        relay = relay_config_for_command(*command, state.persisted);
    }
    IpcResponse reply = hooks.dispatch ? hooks.dispatch(*command, state, envelope.message_id)
                                       : execute_command(*command, state, envelope.message_id);
    if (relay && !is_error(reply)) {
        if (auto marked = mark_as_relayed(trimmed)) {
            hooks.relay(std::move(*marked), std::move(*relay));
        }
    }
    return reply;
}

std::uint64_t unix_time_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace ipc
