// REST actions that run a control command: the reply of the real command
// path (parse, dispatcher) becomes an HTTP outcome by its kind and by the
// phrases of its error text.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ipc/response.hpp"
#include "web_fixture.hpp"
#include "webserver/ipc_json_action.hpp"

namespace {

using nlohmann::json;
using webserver::ActionFailure;
using webserver::ActionOutcome;

struct ActionCase {
    const char* name;
    json command;
    ActionOutcome expected;
};

TEST(IpcJsonAction, RepliesOfTheRealDispatcherBecomeHttpOutcomes) {
    const auto state = web_test::make_state();
    const ipc::CommandHooks hooks;  // the engine's own dispatcher
    const ActionCase cases[] = {
        {"ok reply passes its message", {{"cmd", "switcher.cut"}, {"screen_id", "main"}}, "CUT on screen 'main'"},
        {"missing screen is 404",
         {{"cmd", "bus.get"}, {"screen_id", "nowhere"}, {"bus", "pgm"}},
         std::unexpected(ActionFailure{404, "Screen 'nowhere' not found"})},
        {"other error is 400",
         {{"cmd", "bus.get"}, {"screen_id", "main"}, {"bus", "program"}},
         std::unexpected(ActionFailure{400, "Invalid bus type"})},
        {"data reply names the label", {{"cmd", "screens.list"}}, "Timeline command 'timeline.sync' executed"},
        {"unparsable command is 400",
         {{"cmd", "bus.get"}, {"screen_id", "main"}},
         std::unexpected(ActionFailure{400, "Invalid command: missing field `bus`"})},
    };
    for (const ActionCase& c : cases) {
        const ActionOutcome outcome = webserver::run_ipc_json_action(*state, hooks, c.command, "timeline.sync");
        if (c.expected.has_value()) {
            ASSERT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error().message;
            EXPECT_EQ(*outcome, *c.expected) << c.name;
        } else {
            ASSERT_FALSE(outcome.has_value()) << c.name << ": " << *outcome;
            EXPECT_EQ(outcome.error().status, c.expected.error().status) << c.name;
            EXPECT_EQ(outcome.error().message, c.expected.error().message) << c.name;
        }
    }
}

TEST(IpcJsonAction, ErrorPhrasesPickTheStatusInAnyLetterCaseFirstMatchWinning) {
    struct PhraseCase {
        const char* message;
        unsigned status;
    };
    const PhraseCase cases[] = {
        {"Timeline 'show' Not Found", 404},
        {"Grid 'g1' is not active. Activate it via Switcher, Grid Editor, or Timeline first.", 409},
        {"Timeline 'show' is not loaded. Load it before using play_next_cue.", 409},
        {"bus must be 'pgm' or 'pvw'", 400},
        // "not found" wins over "not loaded" wherever it stands.
        {"Layer not loaded: file NOT FOUND", 404},
        {"", 400},
    };
    const auto state = web_test::make_state();
    for (const PhraseCase& c : cases) {
        EXPECT_EQ(webserver::status_for_command_error(c.message), c.status) << c.message;
        // The same through the command path, with a dispatcher that answers
        // the error: the text comes back in its own letter case.
        ipc::CommandHooks hooks;
        hooks.dispatch = [&](const ipc::IpcCommand&, engine::EngineState&, std::optional<std::uint32_t>) {
            return ipc::IpcResponse{ipc::ErrorResponse{c.message, std::nullopt}};
        };
        const ActionOutcome outcome = webserver::run_ipc_json_action(*state, hooks, {{"cmd", "engine.ping"}}, "x");
        ASSERT_FALSE(outcome.has_value()) << c.message;
        EXPECT_EQ(outcome.error(), (ActionFailure{c.status, c.message}));
    }
}

TEST(IpcJsonAction, ACommandThatCannotBeWrittenAsJsonIsAServerError) {
    const auto state = web_test::make_state();
    bool dispatched = false;
    ipc::CommandHooks hooks;
    hooks.dispatch = [&](const ipc::IpcCommand&, engine::EngineState&, std::optional<std::uint32_t>) {
        dispatched = true;
        return ipc::IpcResponse{ipc::OkResponse{"ran", std::nullopt}};
    };
    const json invalid_utf8 = {{"cmd", "timeline.play"}, {"timeline_id", std::string("show\xff")}};
    const ActionOutcome outcome = webserver::run_ipc_json_action(*state, hooks, invalid_utf8, "timeline.play");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().status, 500u);
    EXPECT_TRUE(outcome.error().message.starts_with("Failed to encode timeline command: ")) << outcome.error().message;
    EXPECT_FALSE(dispatched);
}

}  // namespace
