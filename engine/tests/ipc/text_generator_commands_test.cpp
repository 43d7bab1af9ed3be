// Text generator and layer timeline commands: six commands that name one layer
// by the same three strings; only the "cmd" tag tells them apart, and the texts
// are kept exactly as sent because the dispatcher reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

TEST(TextGeneratorCommands, ExamplesReadAsClientsSendThem) {
    const Case cases[] = {
        {R"({"cmd":"layer.timeline_play","screen_id":"main","bus":"pgm","layer_id":"l1","message_id":42})",
         ok(ipc::LayerTimelinePlay{.screen_id = "main", .bus = "pgm", .layer_id = "l1"})},
        {R"({"cmd":"text_generator.reset","screen_id":"main","bus":"pvw"})", error("missing field `layer_id`")},
        {R"({"cmd":"text_generator.play","screen_id":"main","bus":null,"layer_id":"l1"})",
         error("invalid type: null, expected a string")},
        {R"({"cmd":"text_generator.play","screen_id":"main","bus":"PVW","layer_id":"l1"})",
         ok(ipc::TextGeneratorPlay{.screen_id = "main", .bus = "PVW", .layer_id = "l1"})},
        {R"({"cmd":"text_generator.play","screen_id":"main","bus":"","layer_id":"l1"})",
         ok(ipc::TextGeneratorPlay{.screen_id = "main", .bus = "", .layer_id = "l1"})},
        {R"({"cmd":"text_generator.play","screen_id":"multiviewer","bus":" PVW ","layer_id":"l1"})",
         ok(ipc::TextGeneratorPlay{.screen_id = "multiviewer", .bus = " PVW ", .layer_id = "l1"})},
        {R"(["text_generator.stop","main","pgm","l1"])",
         ok(ipc::TextGeneratorStop{.screen_id = "main", .bus = "pgm", .layer_id = "l1"})},
        {R"(["text_generator.stop","main","pgm"])",
         error("invalid length 2, expected struct variant IpcCommand::TextGeneratorStop with 3 elements")},
        {R"(["text_generator.stop","main","pgm","l1",7])", error("invalid length 4, expected 3 elements in sequence")},
        // A number, a boolean, an array or an object is no string either.
        {R"({"cmd":"layer.timeline_stop","screen_id":1,"bus":"pgm","layer_id":"l1"})",
         error("invalid type: integer `1`, expected a string")},
        {R"({"cmd":"layer.timeline_stop","screen_id":"main","bus":true,"layer_id":"l1"})",
         error("invalid type: boolean `true`, expected a string")},
        {R"({"cmd":"layer.timeline_stop","screen_id":"main","bus":"pgm","layer_id":["l1"]})",
         error("invalid type: sequence, expected a string")},
        {R"({"cmd":"layer.timeline_stop","screen_id":{},"bus":"pgm","layer_id":"l1"})",
         error("invalid type: map, expected a string")},
        {R"({"cmd":"layer.timeline_reset","bus":"pgm"})", error("missing field `screen_id`")},
        {R"({"cmd":"layer.timeline_reset","screen_id":"main","layer_id":"l1"})", error("missing field `bus`")},
    };
    check_all(cases);
}

// The same member rules hold for each of the six, and each reads into its own
// variant: a reader wired to a neighbour's record would fail here.
TEST(TextGeneratorCommands, EachCommandReadsItsOwnRecordInBothForms) {
    struct Command {
        std::string name;
        std::string variant;
        ipc::CommandVariant record;
    };
    const Command commands[] = {
        {"text_generator.play", "TextGeneratorPlay", ipc::TextGeneratorPlay{"main", "pgm", "l1"}},
        {"text_generator.stop", "TextGeneratorStop", ipc::TextGeneratorStop{"main", "pgm", "l1"}},
        {"text_generator.reset", "TextGeneratorReset", ipc::TextGeneratorReset{"main", "pgm", "l1"}},
        {"layer.timeline_play", "LayerTimelinePlay", ipc::LayerTimelinePlay{"main", "pgm", "l1"}},
        {"layer.timeline_stop", "LayerTimelineStop", ipc::LayerTimelineStop{"main", "pgm", "l1"}},
        {"layer.timeline_reset", "LayerTimelineReset", ipc::LayerTimelineReset{"main", "pgm", "l1"}},
    };
    for (const auto& command : commands) {
        const std::string tag = R"("cmd":")" + command.name + R"(")";
        const std::vector<Case> cases = {
            {"{" + tag + R"(,"screen_id":"main","bus":"pgm","layer_id":"l1"})", ok(command.record)},
            // Members in any order, "cmd" last, a reply number of any kind skipped.
            {R"({"layer_id":"l1","bus":"pgm","screen_id":"main","message_id":"x",)" + tag + "}", ok(command.record)},
            {R"([")" + command.name + R"(","main","pgm","l1"])", ok(command.record)},
            {R"([")" + command.name + R"("])",
             error("invalid length 0, expected struct variant IpcCommand::" + command.variant + " with 3 elements")},
            {R"([")" + command.name + R"(","main",null,"l1"])", error("invalid type: null, expected a string")},
            {"{" + tag + R"(,"screen_id":"main","layer_id":"l1"})", error("missing field `bus`")},
            {"{" + tag + R"(,"screen_id":"main","bus":"pgm","layer_id":"l1","layer_id":"l2"})",
             error("duplicate field `layer_id`")},
            {"{" + tag + R"(,"screen_id":"main","bus":"pgm","Layer_id":"l1"})", error("missing field `layer_id`")},
            {"{" + tag + R"(,"screen_id":"main","bus":"pgm","layer_id":7})",
             error("invalid type: integer `7`, expected a string")},
        };
        SCOPED_TRACE(command.name);
        for (const auto& c : cases) check(c);
    }
}

}  // namespace
