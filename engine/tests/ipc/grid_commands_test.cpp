// Grid document and playback commands: ids and documents pass the parse as
// sent, and every array form carries its reply number's position.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

json::Value value(const char* text) { return json::Value(nlohmann::json::parse(text)); }

TEST(GridDocumentCommands, MembersAndDefaults) {
    const Case cases[] = {
        {R"({"cmd":"grid.save","grid_id":"g","document":null})",
         ok(ipc::GridSave{.grid_id = "g", .document = value("null")})},
        {R"({"cmd":"grid.sync","grid_id":"g","document":"text"})",
         ok(ipc::GridSync{.grid_id = "g", .document = value(R"("text")")})},
        {R"({"cmd":"grid.sync","grid_id":"g"})", error("missing field `document`")},
        {R"({"cmd":"grid.save"})", error("missing field `grid_id`")},
        {R"({"cmd":"grid.sync","grid_id":"g","document":{},"broadcast":null})",
         ok(ipc::GridSync{.grid_id = "g", .document = value("{}")})},
        {R"({"cmd":"grid.sync","grid_id":"g","document":{},"broadcast":false})",
         ok(ipc::GridSync{.grid_id = "g", .document = value("{}"), .broadcast = false})},
        {R"({"cmd":"grid.sync","grid_id":"g","document":{},"broadcast":"false"})",
         error("invalid type: string \"false\", expected a boolean")},
        {R"({"cmd":"grid.load","grid_id":"g","path":"   "})", ok(ipc::GridLoad{.grid_id = "g", .path = "   "})},
        {R"({"cmd":"grid.load","grid_id":"g","apply_autostart":0})",
         error("invalid type: integer `0`, expected a boolean")},
        {R"({"cmd":"grid.create","grid_id":"g","name":"  "})", ok(ipc::GridCreate{.grid_id = "g", .name = "  "})},
        {R"({"cmd":"grid.create","grid_id":"g","name":null})", ok(ipc::GridCreate{.grid_id = "g"})},
        {R"({"cmd":"grid.create","grid_id":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"grid.list","grid_id":"g"})", ok(ipc::GridList{})},
        {R"({"cmd":"grid.delete","grid_id":""})", ok(ipc::GridDelete{.grid_id = ""})},
        {R"({"cmd":"grid.save","grid_id":"g","document":1,"document":2})", error("duplicate field `document`")},
        {R"({"cmd":"grid.list","message_id":4294967295})", ok(ipc::GridList{.message_id = 4294967295u})},
        {R"({"cmd":"grid.list","message_id":4294967296})", error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"grid.list","message_id":-1})", error("invalid value: integer `-1`, expected u32")},
    };
    check_all(cases);
}

TEST(GridDocumentCommands, ArrayFormsNeedTheReplyNumberPosition) {
    const Case cases[] = {
        {R"(["grid.create","g1"])", error("invalid length 2, expected struct variant IpcCommand::GridCreate with 3 elements")},
        {R"(["grid.create","g1",null,null])", ok(ipc::GridCreate{.grid_id = "g1"})},
        {R"(["grid.sync","g1",{}])", error("invalid length 3, expected struct variant IpcCommand::GridSync with 4 elements")},
        {R"(["grid.load","g1"])", error("invalid length 3, expected struct variant IpcCommand::GridLoad with 4 elements")},
        {R"(["grid.save","g1"])", error("invalid length 1, expected struct variant IpcCommand::GridSave with 3 elements")},
        {R"(["grid.list"])", error("invalid length 0, expected struct variant IpcCommand::GridList with 1 element")},
        {R"(["grid.list",null])", ok(ipc::GridList{})},
        {R"(["grid.list",7])", ok(ipc::GridList{.message_id = 7u})},
        {R"(["grid.list",null,null])", error("invalid length 2, expected 1 element in sequence")},
    };
    check_all(cases);
}

TEST(GridPlaybackCommands, MembersAndArrayLengths) {
    const Case cases[] = {
        {R"({"cmd":"grid.trigger","grid_id":"g","layer_id":"l"})", error("missing field `slot_id`")},
        {R"({"cmd":"grid.trigger"})", error("missing field `grid_id`")},
        {R"({"cmd":"grid.trigger","grid_id":"g","layer_id":"","slot_id":"   ","column":3})",
         ok(ipc::GridTrigger{.grid_id = "g", .layer_id = "", .slot_id = "   "})},
        {R"({"cmd":"grid.thumbnail.store","grid_id":"g","layer_id":"l","slot_id":"s","data_url":"abc"})",
         ok(ipc::GridThumbnailStore{.grid_id = "g", .layer_id = "l", .slot_id = "s", .data_url = "abc"})},
        {R"({"cmd":"grid.thumbnail.store","grid_id":"g","layer_id":"l","slot_id":"s","data_url":null})",
         error("invalid type: null, expected a string")},
        {R"({"cmd":"grid.stop_layer","grid_id":"g","layer_id":"a","layer_id":"b"})", error("duplicate field `layer_id`")},
        {R"(["grid.trigger","g1","l1","s1"])",
         error("invalid length 3, expected struct variant IpcCommand::GridTrigger with 4 elements")},
        {R"(["grid.trigger","g1","l1","s1",null])", ok(ipc::GridTrigger{.grid_id = "g1", .layer_id = "l1", .slot_id = "s1"})},
        {R"(["grid.clear","g1"])", error("invalid length 1, expected struct variant IpcCommand::GridClear with 2 elements")},
        {R"(["grid.playback","g1"])",
         error("invalid length 1, expected struct variant IpcCommand::GridPlayback with 2 elements")},
        {R"(["grid.thumbnail.store","g1","l1","s1"])",
         error("invalid length 3, expected struct variant IpcCommand::GridThumbnailStore with 5 elements")},
        {R"({"cmd":"grid.slot_video_sample","grid_id":"g","layer_id":"l","slot_id":"s","message_id":4294967295})",
         ok(ipc::GridSlotVideoSample{.grid_id = "g", .layer_id = "l", .slot_id = "s", .message_id = 4294967295u})},
        {R"({"cmd":"grid.clear","grid_id":"g","message_id":-1})", error("invalid value: integer `-1`, expected u32")},
    };
    check_all(cases);
}

}  // namespace
