// Ids a command carries are held to 256 bytes, in whichever member, form or
// depth they arrive; everything else keeps its own size.
#include <gtest/gtest.h>

#include <string>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

std::string id_of(std::size_t bytes) { return std::string(bytes, 'i'); }

std::string too_long(const std::string& member, std::size_t bytes) {
    return "\"" + member + "\" is " + std::to_string(bytes) + " bytes long; an id may hold at most 256 bytes";
}

TEST(CommandIds, AreHeldTo256BytesWhereverTheyAre) {
    const Case cases[] = {
        {R"({"cmd":"switcher.take","screen_id":")" + id_of(256) + R"("})",
         ok(ipc::SwitcherTake{.screen_id = id_of(256)})},
        {R"({"cmd":"switcher.take","screen_id":")" + id_of(257) + R"("})", error(too_long("screen_id", 257))},
        // Multi-byte text counts in bytes: 129 two-byte letters are 258 bytes.
        {R"({"cmd":"video.stop","video_id":")" + [] {
             std::string text;
             for (int index = 0; index < 129; ++index) text += "\xc3\xa9";
             return text;
         }() + R"("})",
         error(too_long("video_id", 258))},
        {R"({"cmd":"screen.rename","screen_id":"a","new_screen_id":")" + id_of(300) + R"("})",
         error(too_long("new_screen_id", 300))},
        {R"(["screen.rename",")" + id_of(300) + R"(","b",null])", error(too_long("screen_id", 300))},
        {R"({"cmd":"layer.add","screen_id":"main","bus":"pvw","source":{"type":"video","video_id":")" + id_of(257) +
             R"("}})",
         error(too_long("video_id", 257))},
        {R"({"cmd":"layer.patch","screen_id":"main","bus":"pvw","layer_id":"L1","patch":{"cut_fill_mask_layer_id":")" +
             id_of(257) + R"("}})",
         error(too_long("cut_fill_mask_layer_id", 257))},
        // Members the command does not read are not its ids.
        {R"({"cmd":"engine.ping","screen_id":")" + id_of(1000) + R"("})", ok(ipc::Ping{})},
    };
    check_all(cases);
}

TEST(CommandIds, ScreenRenameTakesBothIdsAsGiven) {
    const Case cases[] = {
        {R"({"cmd":"screen.rename","screen_id":" a ","new_screen_id":"b","message_id":3})",
         ok(ipc::ScreenRename{.screen_id = " a ", .new_screen_id = "b", .message_id = 3})},
        {R"(["screen.rename","a","b",null])", ok(ipc::ScreenRename{.screen_id = "a", .new_screen_id = "b"})},
        {R"({"cmd":"screen.rename","screen_id":"a"})", error("missing field `new_screen_id`")},
    };
    check_all(cases);
}

}  // namespace
