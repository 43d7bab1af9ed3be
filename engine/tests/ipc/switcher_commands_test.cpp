// Layer and switcher commands: nested sources, patches and transitions are
// read by their own readers, and "switcher.take" answers to three names for
// its transition.
#include <gtest/gtest.h>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;
using switcher::TransitionType;

TEST(SwitcherCommands, TakeAndItsTransitionNames) {
    const Case cases[] = {
        {R"({"cmd":"switcher.take","screen_id":"main"})", ok(ipc::SwitcherTake{.screen_id = "main"})},
        {R"({"cmd":"switcher.take","screen_id":"main","transition":"fade"})",
         ok(ipc::SwitcherTake{.screen_id = "main", .transition = TransitionType::fade})},
        {R"({"cmd":"switcher.take","screen_id":"main","style":"fade"})",
         ok(ipc::SwitcherTake{.screen_id = "main", .transition = TransitionType::fade})},
        {R"({"cmd":"switcher.take","screen_id":"main","transition_type":"fade"})",
         ok(ipc::SwitcherTake{.screen_id = "main", .transition = TransitionType::fade})},
        {R"({"cmd":"switcher.take","screen_id":"main","style":"fade","transition":"cut"})",
         error("duplicate field `transition`")},
        {R"(["switcher.take","main",0.5,null,"crossfade",12])",
         ok(ipc::SwitcherTake{
             .screen_id = "main", .duration = 0.5f, .transition = TransitionType::crossfade, .message_id = 12u})},
        {R"(["switcher.take","main",0.5,null,"crossfade"])",
         error("invalid length 4, expected struct variant IpcCommand::SwitcherTake with 5 elements")},
        {R"({"cmd":"switcher.take","screen_id":"main","duration":1})",
         ok(ipc::SwitcherTake{.screen_id = "main", .duration = 1.0f})},
        {R"({"cmd":"switcher.take","screen_id":"main","foo":[1,2],"0":true})", ok(ipc::SwitcherTake{.screen_id = "main"})},
    };
    check_all(cases);
    auto wipe = ipc::parse_command(R"({"cmd":"switcher.take","screen_id":"main","transition":"wipe"})");
    ASSERT_FALSE(wipe.has_value());
    EXPECT_EQ(wipe.error().rfind("unknown variant `wipe`, expected one of `fade`", 0), 0u) << wipe.error();
}

TEST(SwitcherCommands, ReplyNumbersAndArrayLengths) {
    const Case cases[] = {
        {R"({"cmd":"layer.remove","screen_id":"main","bus":"pgm","layer_id":"l","message_id":"abc"})",
         ok(ipc::LayerRemove{.screen_id = "main", .bus = "pgm", .layer_id = "l"})},
        {R"({"cmd":"switcher.cut","screen_id":"main","message_id":"abc"})",
         error("invalid type: string \"abc\", expected u32")},
        {R"({"cmd":"switcher.cut","screen_id":"main","message_id":4294967295})",
         ok(ipc::SwitcherCut{.screen_id = "main", .message_id = 4294967295u})},
        {R"({"cmd":"switcher.copy","screen_id":"main","message_id":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"switcher.clear_pvw","screen_id":"main","message_id":-1})",
         error("invalid value: integer `-1`, expected u32")},
        {R"(["switcher.swap","main",null])", ok(ipc::SwitcherSwap{.screen_id = "main"})},
        {R"(["switcher.swap","main"])",
         error("invalid length 1, expected struct variant IpcCommand::SwitcherSwap with 2 elements")},
        {R"(["switcher.swap","main",null,1])", error("invalid length 3, expected 2 elements in sequence")},
        {R"({"cmd":"layer.remove","screen_id":"main","bus":"side","layer_id":"l"})",
         ok(ipc::LayerRemove{.screen_id = "main", .bus = "side", .layer_id = "l"})},
    };
    check_all(cases);
}

TEST(LayerCommands, SourcesAndPatches) {
    compositor::LayerSource solid;
    ipc::LayerPatch empty_patch{.screen_id = "main", .bus = "pgm", .layer_id = "l"};
    const Case cases[] = {
        {R"({"cmd":"layer.add","screen_id":"main","bus":"pgm","source":{"type":"solid","color":[0,0,0,0]}})",
         ok(ipc::LayerAdd{.screen_id = "main", .bus = "pgm", .source = solid})},
        {R"({"cmd":"layer.add","screen_id":"main","bus":"pgm","source":{"type":"solid","color":[0,0,0,0]},"skip_source_setup":null})",
         error("invalid type: null, expected a boolean")},
        {R"({"cmd":"layer.add","screen_id":"main","bus":"pgm","source":{"type":"solid","color":[0,0,0,0]},"patch":null})",
         ok(ipc::LayerAdd{.screen_id = "main", .bus = "pgm", .source = solid})},
        {R"({"cmd":"layer.add","screen_id":"main","bus":"pgm","source":null})",
         error("invalid type: null, expected internally tagged enum LayerSource")},
        {R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"l"})", ok(empty_patch)},
        {R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"l","source":null})", ok(empty_patch)},
        {R"({"cmd":"layer.patch","screen_id":"main","bus":"pgm","layer_id":"l","patch":null})",
         error("invalid type: null, expected struct LayerPatch")},
    };
    check_all(cases);
}

}  // namespace
