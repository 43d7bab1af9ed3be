// Screen, bus and viewport commands: each record is read by presence and JSON
// type only; which screens and buses exist is the dispatcher's to judge.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

// The examples that clients and the browser application rely on.
TEST(ScreenCommands, DocumentedExamples) {
    const Case cases[] = {
        {R"({"cmd":"screen.create"})", ok(ipc::ScreenCreate{})},
        {R"({"cmd":"screen.create","screen_id":null})", ok(ipc::ScreenCreate{})},
        {R"({"cmd":"screen.delete"})", error("missing field `screen_id`")},
        {R"({"cmd":"screen.delete","Screen_id":"main"})", error("missing field `screen_id`")},
        {R"({"cmd":"bus.get","screen_id":"main","bus":"pgm","layers":[1,2],"extra":{"a":null}})",
         ok(ipc::BusGet{.screen_id = "main", .bus = "pgm"})},
        {R"({"cmd":"bus.get","screen_id":"main","bus":"pgm","bus":"pvw"})", error("duplicate field `bus`")},
        {R"({"cmd":"bus.note_set","screen_id":"main","bus":"pvw"})",
         ok(ipc::BusNoteSet{.screen_id = "main", .bus = "pvw"})},
        {R"({"cmd":"viewport.set","screen_id":"main","bus":"pgm","ftb":true})",
         ok(ipc::ViewportSet{.screen_id = "main", .bus = "pgm", .ftb = true})},
        {R"({"cmd":"viewport.set","screen_id":"main","bus":"pgm","ftb":1})",
         error("invalid type: integer `1`, expected a boolean")},
        {R"({"cmd":"viewport.set","screen_id":"main","bus":"pgm","ftb":"true"})",
         error("invalid type: string \"true\", expected a boolean")},
        {R"(["screens.list",null])", ok(ipc::ScreensList{})},
        {R"(["screens.list"])", error("invalid length 0, expected struct variant IpcCommand::ScreensList with 1 element")},
        {R"(["screen.create"])", error("invalid length 1, expected struct variant IpcCommand::ScreenCreate with 2 elements")},
        {R"(["screen.create",null,null])", ok(ipc::ScreenCreate{})},
        {R"(["bus.note_set","main","pgm"])",
         error("invalid length 3, expected struct variant IpcCommand::BusNoteSet with 4 elements")},
        {R"(["bus.note_set","main","pgm",null,4])",
         ok(ipc::BusNoteSet{.screen_id = "main", .bus = "pgm", .message_id = 4})},
        {R"(["viewport.capture","main","pgm",1,2])", error("invalid length 4, expected 3 elements in sequence")},
    };
    check_all(cases);
}

// The switcher cuts a note to 280 characters; the reader keeps all of it.
TEST(ScreenCommands, LongNoteIsReadWhole) {
    const std::string note(300, 'n');
    check({R"({"cmd":"bus.note_set","screen_id":"main","bus":"pvw","note":")" + note + R"("})",
           ok(ipc::BusNoteSet{.screen_id = "main", .bus = "pvw", .note = note})});
}

// Every record in both forms, with every member given, message id 7 included.
TEST(ScreenCommands, EveryRecordReadsInObjectAndPositionalForm) {
    const Case cases[] = {
        {R"({"cmd":"screen.create","screen_id":"cam","message_id":7})",
         ok(ipc::ScreenCreate{.screen_id = "cam", .message_id = 7})},
        {R"(["screen.create","cam",7])", ok(ipc::ScreenCreate{.screen_id = "cam", .message_id = 7})},
        {R"({"message_id":7,"new_screen_id":"stage","cmd":"screen.rename","screen_id":"cam"})",
         ok(ipc::ScreenRename{.screen_id = "cam", .new_screen_id = "stage", .message_id = 7})},
        {R"(["screen.rename","cam","stage",7])",
         ok(ipc::ScreenRename{.screen_id = "cam", .new_screen_id = "stage", .message_id = 7})},
        {R"({"cmd":"screen.delete","screen_id":"cam","message_id":7})",
         ok(ipc::ScreenDelete{.screen_id = "cam", .message_id = 7})},
        {R"(["screen.delete","cam",7])", ok(ipc::ScreenDelete{.screen_id = "cam", .message_id = 7})},
        {R"({"cmd":"screens.list","message_id":7})", ok(ipc::ScreensList{.message_id = 7})},
        {R"(["screens.list",7])", ok(ipc::ScreensList{.message_id = 7})},
        {R"({"cmd":"bus.get","screen_id":"cam","bus":"pvw","message_id":7})",
         ok(ipc::BusGet{.screen_id = "cam", .bus = "pvw", .message_id = 7})},
        {R"(["bus.get","cam","pvw",7])", ok(ipc::BusGet{.screen_id = "cam", .bus = "pvw", .message_id = 7})},
        {R"({"cmd":"bus.note_set","screen_id":"cam","bus":"pgm","note":"","message_id":7})",
         ok(ipc::BusNoteSet{.screen_id = "cam", .bus = "pgm", .note = "", .message_id = 7})},
        {R"(["bus.note_set","cam","pgm","Cue 4",7])",
         ok(ipc::BusNoteSet{.screen_id = "cam", .bus = "pgm", .note = "Cue 4", .message_id = 7})},
        {R"({"cmd":"viewport.set","screen_id":"cam","bus":"pgm","ftb":false,"freeze":true,"message_id":7})",
         ok(ipc::ViewportSet{.screen_id = "cam", .bus = "pgm", .ftb = false, .freeze = true, .message_id = 7})},
        {R"(["viewport.set","cam","pgm",null,true,7])",
         ok(ipc::ViewportSet{.screen_id = "cam", .bus = "pgm", .freeze = true, .message_id = 7})},
        {R"({"cmd":"viewport.capture","screen_id":"cam","bus":"pvw","message_id":7})",
         ok(ipc::ViewportCapture{.screen_id = "cam", .bus = "pvw", .message_id = 7})},
        {R"(["viewport.capture","cam","pvw",7])",
         ok(ipc::ViewportCapture{.screen_id = "cam", .bus = "pvw", .message_id = 7})},
        // The bus is any text to the reader.
        {R"(["bus.get","","program",null])", ok(ipc::BusGet{.screen_id = "", .bus = "program"})},
    };
    check_all(cases);
}

TEST(ScreenCommands, MissingRepeatedAndWronglyTypedMembersAreRefused) {
    const Case cases[] = {
        {R"({"cmd":"screen.rename","screen_id":"cam"})", error("missing field `new_screen_id`")},
        {R"({"cmd":"screen.rename","new_screen_id":"stage"})", error("missing field `screen_id`")},
        {R"({"cmd":"bus.get","screen_id":"main"})", error("missing field `bus`")},
        {R"({"cmd":"bus.note_set","bus":"pgm"})", error("missing field `screen_id`")},
        {R"({"cmd":"viewport.set","screen_id":"main","freeze":true})", error("missing field `bus`")},
        {R"({"cmd":"viewport.capture","screen_id":"main"})", error("missing field `bus`")},
        // A repetition is refused even when the first value was null.
        {R"({"cmd":"screen.create","screen_id":null,"screen_id":"cam"})", error("duplicate field `screen_id`")},
        {R"({"cmd":"screens.list","message_id":1,"message_id":2})", error("duplicate field `message_id`")},
        {R"({"cmd":"bus.note_set","screen_id":"main","bus":"pgm","note":null,"note":"x"})",
         error("duplicate field `note`")},
        {R"({"cmd":"viewport.set","screen_id":"main","bus":"pgm","freeze":true,"freeze":false})",
         error("duplicate field `freeze`")},
        {R"({"cmd":"screen.delete","screen_id":"a","screen_id":"a"})", error("duplicate field `screen_id`")},
        {R"({"cmd":"viewport.capture","screen_id":"a","bus":"pgm","bus":"pgm"})", error("duplicate field `bus`")},
        {R"({"cmd":"screen.rename","screen_id":"a","new_screen_id":"b","new_screen_id":"c"})",
         error("duplicate field `new_screen_id`")},
        {R"({"cmd":"screen.create","screen_id":5})", error("invalid type: integer `5`, expected a string")},
        {R"({"cmd":"screen.delete","screen_id":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"screen.rename","screen_id":"a","new_screen_id":["b"]})",
         error("invalid type: sequence, expected a string")},
        {R"({"cmd":"bus.get","screen_id":"main","bus":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"bus.note_set","screen_id":"main","bus":"pgm","note":false})",
         error("invalid type: boolean `false`, expected a string")},
        {R"({"cmd":"viewport.set","screen_id":"main","bus":"pgm","freeze":"no"})",
         error("invalid type: string \"no\", expected a boolean")},
        {R"({"cmd":"viewport.capture","screen_id":{},"bus":"pgm"})", error("invalid type: map, expected a string")},
        {R"(["screen.delete"])", error("invalid length 0, expected struct variant IpcCommand::ScreenDelete with 2 elements")},
        {R"(["screen.rename","a","b"])",
         error("invalid length 2, expected struct variant IpcCommand::ScreenRename with 3 elements")},
        {R"(["bus.get","main","pgm"])", error("invalid length 2, expected struct variant IpcCommand::BusGet with 3 elements")},
        // The two flags take their defaults; the message id still needs its element.
        {R"(["viewport.set","main","pgm"])",
         error("invalid length 4, expected struct variant IpcCommand::ViewportSet with 5 elements")},
        {R"(["viewport.capture","main"])",
         error("invalid length 1, expected struct variant IpcCommand::ViewportCapture with 3 elements")},
        {R"(["screens.list",null,null])", error("invalid length 2, expected 1 element in sequence")},
    };
    check_all(cases);
}

// Every one of the eight declares the message id, so a bad one fails it.
TEST(ScreenCommands, MessageIdMustBeAnUnsigned32BitInteger) {
    const char* const prefixes[] = {
        R"({"cmd":"screen.create",)",
        R"({"cmd":"screen.rename","screen_id":"a","new_screen_id":"b",)",
        R"({"cmd":"screen.delete","screen_id":"a",)",
        R"({"cmd":"screens.list",)",
        R"({"cmd":"bus.get","screen_id":"a","bus":"pgm",)",
        R"({"cmd":"bus.note_set","screen_id":"a","bus":"pgm",)",
        R"({"cmd":"viewport.set","screen_id":"a","bus":"pgm",)",
        R"({"cmd":"viewport.capture","screen_id":"a","bus":"pgm",)",
    };
    const struct {
        const char* value;
        const char* message;
    } refused[] = {
        {"-1", "invalid value: integer `-1`, expected u32"},
        {"4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"1.5", "invalid type: floating point `1.5`, expected u32"},
        {"\"7\"", "invalid type: string \"7\", expected u32"},
    };
    for (const char* prefix : prefixes) {
        for (const auto& r : refused) {
            check({std::string(prefix) + "\"message_id\":" + r.value + "}", error(r.message)});
        }
        auto read = ipc::parse_command(std::string(prefix) + "\"message_id\":4294967295}");
        ASSERT_TRUE(read) << prefix << read.error();
        const auto carried = std::visit(
            [](const auto& record) -> std::optional<std::uint32_t> {
                if constexpr (requires { record.message_id; }) {
                    return record.message_id;
                } else {
                    return std::nullopt;
                }
            },
            read->variant());
        EXPECT_EQ(carried, std::optional<std::uint32_t>{4294967295u}) << prefix;
    }
}

}  // namespace
