#include <gtest/gtest.h>

#include <ostream>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/broadcast.hpp"
#include "engine_state/engine_state.hpp"
#include "ipc/command_line.hpp"
#include "ipc/relay.hpp"
#include "ipc/response.hpp"

namespace {

using ipc::ErrorResponse;
using ipc::OkResponse;
using ipc::PongResponse;

// ---- replies ------------------------------------------------------------------

struct SerializeCase {
    const char* name;
    ipc::IpcResponse reply;
    std::optional<std::uint32_t> command_id;
    std::string expected;
};

void PrintTo(const SerializeCase& test_case, std::ostream* out) { *out << test_case.name; }

class ReplyText : public ::testing::TestWithParam<SerializeCase> {};

TEST_P(ReplyText, IsWrittenCompactWithMembersInNameOrder) {
    EXPECT_EQ(ipc::serialize_response_for_client(GetParam().reply, GetParam().command_id), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReplyText,
    ::testing::Values(
        SerializeCase{"ok_without_id", OkResponse{"Done", std::nullopt}, std::nullopt, R"({"message":"Done","type":"ok"})"},
        SerializeCase{"ok_with_command_id", OkResponse{"Done", std::nullopt}, 7,
                      R"({"message":"Done","message_id":7,"type":"ok"})"},
        SerializeCase{"own_id_wins", OkResponse{"Done", 9}, 7, R"({"message":"Done","message_id":9,"type":"ok"})"},
        SerializeCase{"error_escapes_quotes", ErrorResponse{"bad \"x\"\n", std::nullopt}, std::nullopt,
                      R"({"message":"bad \"x\"\n","type":"error"})"},
        SerializeCase{"utf8_kept", ErrorResponse{"caf\xc3\xa9", std::nullopt}, std::nullopt,
                      "{\"message\":\"caf\xc3\xa9\",\"type\":\"error\"}"},
        SerializeCase{"pong_takes_command_id", PongResponse{}, 3, R"({"message_id":3,"type":"pong","version":"0.1.0"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyText, TextThatIsNotUtf8CannotBeWritten) {
    EXPECT_FALSE(ipc::serialize_response_for_client(ErrorResponse{"\xff", std::nullopt}, std::nullopt).has_value());
}

// ---- message ids ------------------------------------------------------------

struct IdCase {
    const char* name;
    std::string text;
    std::optional<std::uint32_t> expected;
};

void PrintTo(const IdCase& test_case, std::ostream* out) { *out << test_case.name; }

class MessageId : public ::testing::TestWithParam<IdCase> {};

TEST_P(MessageId, IsTakenFromTheWholeText) {
    EXPECT_EQ(ipc::extract_message_id(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageId,
    ::testing::Values(IdCase{"plain", R"({"cmd":"x","message_id":3})", 3u},
                      IdCase{"low_32_bits", R"({"message_id":4294967303})", 7u},
                      IdCase{"largest_64_bit", R"({"message_id":18446744073709551615})", 4294967295u},
                      IdCase{"string", R"({"message_id":"7"})", std::nullopt},
                      IdCase{"fraction", R"({"message_id":7.0})", std::nullopt},
                      IdCase{"exponent", R"({"message_id":7e0})", std::nullopt},
                      IdCase{"negative", R"({"message_id":-1})", std::nullopt},
                      IdCase{"null", R"({"message_id":null})", std::nullopt},
                      IdCase{"beyond_64_bits", R"({"message_id":18446744073709551616})", std::nullopt},
                      IdCase{"two_objects", R"({"message_id":1}{"message_id":2})", std::nullopt},
                      IdCase{"array", R"([{"message_id":1}])", std::nullopt},
                      IdCase{"nested_member_is_not_the_id", R"({"a":{"message_id":5},"b":[{"message_id":6}]})",
                             std::nullopt},
                      IdCase{"after_nested_members", R"({"a":[[1],{"message_id":9}],"message_id":4})", 4u},
                      IdCase{"repeated_last_counts", R"({"message_id":1,"message_id":2})", 2u},
                      IdCase{"repeated_last_not_a_number", R"({"message_id":1,"message_id":"x"})", std::nullopt},
                      IdCase{"broken_after_the_id", R"({"message_id":1,"a":[})", std::nullopt},
                      IdCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- relay mark -------------------------------------------------------------

struct MarkCase {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
};

void PrintTo(const MarkCase& test_case, std::ostream* out) { *out << test_case.name; }

class RelayMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(RelayMark, IsAddedToObjectsOnly) {
    EXPECT_EQ(ipc::mark_as_relayed(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RelayMark,
    ::testing::Values(
        MarkCase{"object", R"({"cmd":"switcher.take","message_id":4})",
                 R"({"cmd":"switcher.take","message_id":4,"relayed_by_master":true})"},
        MarkCase{"empty_object", "{ }", R"({ "relayed_by_master":true})"},
        MarkCase{"array_form", R"(["switcher.take","main"])", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- relay choice and handle_command ------------------------------------------

std::unique_ptr<engine::EngineState> make_state(bool enabled, settings::RedundancyRole role, std::string slave,
                                                std::uint64_t timeout_ms) {
    settings::AppSettings document;
    document.redundancy.enabled = enabled;
    document.redundancy.role = role;
    document.redundancy.slave_engine_addr = std::move(slave);
    document.redundancy.timeout_ms = timeout_ms;
    return engine::EngineState::create_from_settings(
        std::move(document), engine::Capabilities{},
        common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity), nullptr, nullptr,
        std::nullopt);
}

struct RelayCase {
    const char* name;
    bool enabled;
    settings::RedundancyRole role;
    std::string slave;
    std::uint64_t timeout_ms;
    std::string line;
    bool dispatch_refuses;
    std::vector<std::string> expected_relayed;
    std::optional<std::uint64_t> expected_timeout_ms;
};

void PrintTo(const RelayCase& test_case, std::ostream* out) { *out << test_case.name; }

class CommandRelay : public ::testing::TestWithParam<RelayCase> {};

TEST_P(CommandRelay, ForwardsOnlySucceededRelayableCommandsOfAMaster) {
    const RelayCase& test_case = GetParam();
    auto state = make_state(test_case.enabled, test_case.role, test_case.slave, test_case.timeout_ms);
    std::vector<std::string> relayed;
    std::optional<ipc::RelayConfig> config_seen;
    ipc::CommandHooks hooks;
    hooks.dispatch = [&](const ipc::IpcCommand&, engine::EngineState&, std::optional<std::uint32_t> id) -> ipc::IpcResponse {
        if (test_case.dispatch_refuses) {
            return ErrorResponse{"refused", id};
        }
        return OkResponse{"done", id};
    };
    hooks.relay = [&](std::string text, ipc::RelayConfig config) {
        relayed.push_back(std::move(text));
        config_seen = std::move(config);
    };
    ipc::handle_command(test_case.line, *state, hooks);
    EXPECT_EQ(relayed, test_case.expected_relayed);
    if (test_case.expected_timeout_ms) {
        ASSERT_TRUE(config_seen.has_value());
        EXPECT_EQ(config_seen->timeout.count(), static_cast<long>(*test_case.expected_timeout_ms));
        EXPECT_EQ(config_seen->slave_address, "127.0.0.1:9100");
    }
}

using settings::RedundancyRole;
const std::string kTake = R"({"cmd":"switcher.take","screen_id":"main","message_id":4})";
const std::string kTakeMarked = R"({"cmd":"switcher.take","screen_id":"main","message_id":4,"relayed_by_master":true})";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandRelay,
    ::testing::Values(
        RelayCase{"take_on_master", true, RedundancyRole::Master, " 127.0.0.1:9100 ", 250, "  " + kTake + "\r\n", false,
                  {kTakeMarked}, 250},
        RelayCase{"short_timeout_raised_to_50", true, RedundancyRole::Master, "127.0.0.1:9100", 0, kTake, false,
                  {kTakeMarked}, 50},
        RelayCase{"refused_take_not_forwarded", true, RedundancyRole::Master, "127.0.0.1:9100", 250, kTake, true, {},
                  std::nullopt},
        RelayCase{"master_only_volume", true, RedundancyRole::Master, "127.0.0.1:9100", 250,
                  R"({"cmd":"video.set_volume","video_id":"v1","volume":0.5})", false, {}, std::nullopt},
        RelayCase{"ping_not_forwarded", true, RedundancyRole::Master, "127.0.0.1:9100", 250, R"({"cmd":"engine.ping"})",
                  false, {}, std::nullopt},
        RelayCase{"unparsable_not_forwarded", true, RedundancyRole::Master, "127.0.0.1:9100", 250,
                  R"({"cmd":"switcher.take")", false, {}, std::nullopt},
        RelayCase{"already_relayed_not_forwarded_again", true, RedundancyRole::Master, "127.0.0.1:9100", 250, kTakeMarked,
                  false, {}, std::nullopt},
        RelayCase{"mark_before_cmd_counts", true, RedundancyRole::Master, "127.0.0.1:9100", 250,
                  R"({"relayed_by_master":true,"cmd":"switcher.take","screen_id":"main"})", false, {}, std::nullopt},
        RelayCase{"repeated_mark_last_counts", true, RedundancyRole::Master, "127.0.0.1:9100", 250,
                  R"({"cmd":"switcher.take","relayed_by_master":true,"screen_id":"main","relayed_by_master":false})",
                  false,
                  {R"({"cmd":"switcher.take","relayed_by_master":true,"screen_id":"main","relayed_by_master":false,"relayed_by_master":true})"},
                  250},
        RelayCase{"mark_other_than_true_is_no_mark", true, RedundancyRole::Master, "127.0.0.1:9100", 250,
                  R"({"cmd":"switcher.take","screen_id":"main","relayed_by_master":"true"})", false,
                  {R"({"cmd":"switcher.take","screen_id":"main","relayed_by_master":"true","relayed_by_master":true})"},
                  250},
        RelayCase{"disabled", false, RedundancyRole::Master, "127.0.0.1:9100", 250, kTake, false, {}, std::nullopt},
        RelayCase{"slave_role", true, RedundancyRole::Slave, "127.0.0.1:9100", 250, kTake, false, {}, std::nullopt},
        RelayCase{"blank_address", true, RedundancyRole::Master, "   ", 250, kTake, false, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply's id comes from the same reading of the line as the command; it
// must follow the rule of extract_message_id (the streaming reader, read here
// as the second opinion) in every case, including lines the command reader
// refuses.
struct ReplyIdCase {
    const char* name;
    std::string line;
    std::optional<std::uint32_t> expected;
};

void PrintTo(const ReplyIdCase& test_case, std::ostream* out) { *out << test_case.name; }

class ReplyId : public ::testing::TestWithParam<ReplyIdCase> {};

TEST_P(ReplyId, IsTheLinesOwnIdByTheRuleOfTheWholeText) {
    const ReplyIdCase& test_case = GetParam();
    auto state = make_state(false, settings::RedundancyRole::Standalone, "", 250);
    const ipc::AnsweredCommand answered = ipc::handle_command_line(test_case.line, *state, {});
    EXPECT_EQ(answered.message_id, test_case.expected);
    EXPECT_EQ(answered.message_id, ipc::extract_message_id(test_case.line));
    if (const auto* error = std::get_if<ErrorResponse>(&answered.reply)) {
        EXPECT_EQ(error->message_id, test_case.expected) << error->message;
    }
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Lines, ReplyId,
    ::testing::Values(
        ReplyIdCase{"ping", R"({"cmd":"engine.ping","message_id":3})", 3u},
        ReplyIdCase{"id_before_cmd", R"({"message_id":7,"cmd":"engine.ping"})", 7u},
        ReplyIdCase{"low_32_bits", R"({"cmd":"engine.ping","message_id":4294967303})", 7u},
        ReplyIdCase{"largest_64_bit", R"({"cmd":"engine.ping","message_id":18446744073709551615})", 4294967295u},
        ReplyIdCase{"beyond_64_bits", R"({"cmd":"engine.ping","message_id":18446744073709551616})", std::nullopt},
        ReplyIdCase{"fraction", R"({"cmd":"engine.ping","message_id":7.0})", std::nullopt},
        ReplyIdCase{"negative", R"({"cmd":"engine.ping","message_id":-1})", std::nullopt},
        ReplyIdCase{"string", R"({"cmd":"engine.ping","message_id":"7"})", std::nullopt},
        ReplyIdCase{"array", R"({"cmd":"engine.ping","message_id":[7]})", std::nullopt},
        ReplyIdCase{"repeated_around_cmd", R"({"message_id":1,"cmd":"engine.ping","message_id":2})", 2u},
        ReplyIdCase{"repeated_last_not_a_number", R"({"cmd":"engine.ping","message_id":1,"message_id":"x"})",
                    std::nullopt},
        ReplyIdCase{"nested_ids_do_not_count", R"({"cmd":"engine.ping","a":{"message_id":5},"b":[{"message_id":6}]})",
                    std::nullopt},
        ReplyIdCase{"after_unread_members", R"({"a":[[1],{"message_id":9}],"cmd":"engine.ping","message_id":4})", 4u},
        ReplyIdCase{"command_refused", R"({"cmd":"no.such.command","message_id":4})", 4u},
        ReplyIdCase{"members_refused", R"({"cmd":"video.play","video_id":7,"message_id":8})", 8u},
        ReplyIdCase{"no_cmd", R"({"message_id":5})", 5u},
        ReplyIdCase{"broken_after_the_id", R"({"cmd":"engine.ping","message_id":1,"a":[})", std::nullopt},
        ReplyIdCase{"two_objects", R"({"cmd":"engine.ping","message_id":1}{"message_id":2})", std::nullopt},
        ReplyIdCase{"array_form", R"(["engine.ping"])", std::nullopt},
        ReplyIdCase{"byte_order_mark", "\xEF\xBB\xBF{\"cmd\":\"engine.ping\",\"message_id\":3}", 3u},
        ReplyIdCase{"nesting_past_the_command_readers_limit",
                    R"({"cmd":"engine.ping","deep":)" + nested_arrays(300) + R"(,"message_id":9})", 9u},
        ReplyIdCase{"surrounding_whitespace", " \t{\"cmd\":\"engine.ping\",\"message_id\":6}\r\n", 6u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandleCommand, UnparsableLineIsAnErrorWithThePrefixAndItsId) {
    auto state = make_state(false, settings::RedundancyRole::Standalone, "", 250);
    const auto reply = ipc::handle_command(R"({"message_id":5})", *state, {});
    ASSERT_TRUE(std::holds_alternative<ErrorResponse>(reply));
    EXPECT_TRUE(std::get<ErrorResponse>(reply).message.starts_with("Invalid command: "));
    EXPECT_EQ(std::get<ErrorResponse>(reply).message_id, 5u);
}

TEST(HandleCommand, CommandsNotExecutedYetAreRefusedNotFaked) {
    auto state = make_state(false, settings::RedundancyRole::Standalone, "", 250);
    const auto reply = ipc::handle_command(R"({"cmd":"preset.list","message_id":8})", *state, {});
    ASSERT_TRUE(std::holds_alternative<ErrorResponse>(reply));
    EXPECT_EQ(std::get<ErrorResponse>(reply).message_id, 8u);
}

}  // namespace
