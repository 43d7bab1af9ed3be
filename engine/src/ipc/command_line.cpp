#include "ipc/command_line.hpp"

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "json/node.hpp"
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

// Reads the two members while the text streams past: a control line may be
// 64 MiB of members nobody reads, and a tree of it would take many times that.
// A repeated member counts by its last value, as in a parsed object.
class EnvelopeReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    Envelope envelope;
    bool top_level_object = false;

    bool null() override { return take(Seen::other); }
    bool boolean(bool value) override { return take(value ? Seen::true_value : Seen::other); }
    bool number_integer(number_integer_t) override { return take(Seen::other); }
    bool number_unsigned(number_unsigned_t value) override {
        unsigned_value_ = value;
        return take(Seen::unsigned_number);
    }
    bool number_float(number_float_t, const string_t&) override { return take(Seen::other); }
    bool string(string_t&) override { return take(Seen::other); }
    bool binary(binary_t&) override { return take(Seen::other); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) top_level_object = true;
        take(Seen::other);
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        take(Seen::other);
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            if (name == "message_id") member_ = Member::message_id;
            else if (name == kRelayedMember) member_ = Member::relayed;
            else member_ = Member::none;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Seen { unsigned_number, true_value, other };
    enum class Member { none, message_id, relayed };

    // A value begins; only the top-level object's own members count.
    bool take(Seen seen) {
        if (depth_ != 1) return true;
        if (member_ == Member::message_id) {
            envelope.message_id = seen == Seen::unsigned_number
                                      ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(unsigned_value_))
                                      : std::nullopt;
        } else if (member_ == Member::relayed) {
            envelope.relayed = seen == Seen::true_value;
        }
        member_ = Member::none;
        return true;
    }

    int depth_ = 0;
    Member member_ = Member::none;
    std::uint64_t unsigned_value_ = 0;
};

Envelope read_envelope(std::string_view text) {
    EnvelopeReader reader;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader) || !reader.top_level_object) {
        return Envelope{};
    }
    return reader.envelope;
}

// Takes the two members while the command's own reading passes them, so a
// line is read once. Their rules are those of the streaming reader above: the
// last of a repeated member counts, and only a whole JSON text has them.
class EnvelopeWatcher final : public LineWatcher {
public:
    void member(std::string_view key, const json::Node& value) override {
        if (key == "message_id") {
            envelope_.message_id = value.kind == json::Kind::Unsigned
                                       ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(value.unsigned_value))
                                       : std::nullopt;
        } else if (key == kRelayedMember) {
            envelope_.relayed = value.kind == json::Kind::Bool && value.boolean;
        }
    }
    void whole_text_read() override { whole_text_read_ = true; }

    // The command reader refuses a few texts that are JSON to the streaming
    // reader (a leading byte-order mark, nesting deeper than it follows);
    // such a line still gets its id back, so a text the command reader did
    // not take whole is read again, the way only broken lines are.
    Envelope envelope(std::string_view text) const { return whole_text_read_ ? envelope_ : read_envelope(text); }

private:
    Envelope envelope_;
    bool whole_text_read_ = false;
};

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

AnsweredCommand handle_command_line(std::string_view text, engine::EngineState& state, const CommandHooks& hooks) {
    const std::string_view trimmed = common::trim_unicode_whitespace(text);
    EnvelopeWatcher watcher;
    auto command = parse_command(trimmed, watcher);
    const Envelope envelope = watcher.envelope(trimmed);
    if (!command) {
        std::string message = "Invalid command: ";
        message += command.error();
        return AnsweredCommand{ErrorResponse{std::move(message), envelope.message_id}, envelope.message_id};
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
    return AnsweredCommand{std::move(reply), envelope.message_id};
}

IpcResponse handle_command(std::string_view text, engine::EngineState& state, const CommandHooks& hooks) {
    return handle_command_line(text, state, hooks).reply;
}

std::uint64_t unix_time_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace ipc
