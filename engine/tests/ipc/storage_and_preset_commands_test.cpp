// Media storage and preset commands: the reader checks kinds and presence
// only; file names, Base64 content, buses and names are the dispatcher's to judge.
#include <gtest/gtest.h>

#include "command_cases.hpp"

namespace {

using command_cases::Case;
using command_cases::check_all;
using command_cases::error;
using command_cases::ok;

TEST(StorageCommands, ContentIsTextAndEveryPositionCounts) {
    const Case cases[] = {
        // Content is decoded only when the command runs.
        {R"({"cmd":"storage.upload","media_id":"m","filename":"a.png","data":"data:image/png;base64,AAAA"})",
         ok(ipc::StorageUpload{.media_id = "m", .filename = "a.png", .data = "data:image/png;base64,AAAA"})},
        {R"({"cmd":"storage.upload","media_id":"m","filename":"empty.txt","data":""})",
         ok(ipc::StorageUpload{.media_id = "m", .filename = "empty.txt", .data = ""})},
        {R"({"cmd":"storage.upload","filename":"a.png","data":"AAAA"})", error("missing field `media_id`")},
        {R"({"cmd":"storage.upload","media_id":"m","data":"AAAA"})", error("missing field `filename`")},
        {R"({"cmd":"storage.upload","media_id":"m","filename":"a.png"})", error("missing field `data`")},
        {R"({"cmd":"storage.upload","media_id":"m","filename":"a.png","data":[0,1,2]})",
         error("invalid type: sequence, expected a string")},
        {R"({"cmd":"storage.upload","media_id":"m","filename":"a.png","filename":"b.png","data":"AAAA"})",
         error("duplicate field `filename`")},
        {R"(["storage.upload","m","a.png","AAAA",5])",
         ok(ipc::StorageUpload{.media_id = "m", .filename = "a.png", .data = "AAAA", .message_id = 5u})},
        {R"(["storage.upload","m","a.png","AAAA"])",
         error("invalid length 3, expected struct variant IpcCommand::StorageUpload with 4 elements")},
        // Ids that name no file are refused when the command runs, not here.
        {R"({"cmd":"storage.delete","media_id":"nowhere/none.mov"})",
         ok(ipc::StorageDelete{.media_id = "nowhere/none.mov"})},
        {R"({"cmd":"storage.get_path","media_id":"nowhere/none.mov","message_id":3})",
         ok(ipc::StorageGetPath{.media_id = "nowhere/none.mov", .message_id = 3u})},
        {R"({"cmd":"storage.get_path"})", error("missing field `media_id`")},
        {R"({"cmd":"storage.get_path","media_id":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"storage.delete","media_id":false})", error("invalid type: boolean `false`, expected a string")},
        {R"({"cmd":"storage.list","folder":"Timelines"})", ok(ipc::StorageList{})},
        {R"({"cmd":"storage.list","message_id":"1"})", error("invalid type: string \"1\", expected u32")},
        {R"(["storage.list"])", error("invalid length 0, expected struct variant IpcCommand::StorageList with 1 element")},
        {R"(["storage.list",null])", ok(ipc::StorageList{})},
        {R"(["storage.delete","x"])",
         error("invalid length 1, expected struct variant IpcCommand::StorageDelete with 2 elements")},
        {R"(["storage.delete","x",null])", ok(ipc::StorageDelete{.media_id = "x"})},
        {R"(["storage.get_path","x",null,null])", error("invalid length 3, expected 2 elements in sequence")},
        {R"({"cmd":"storage.delete","media_id":"x","message_id":-1})",
         error("invalid value: integer `-1`, expected u32")},
    };
    check_all(cases);
}

TEST(PresetCommands, OptionalMembersAndWhatIsLeftToTheStore) {
    const ipc::PresetSave saved{.preset_id = "p", .name = "Show", .screen_id = "main", .source_bus = "pgm"};
    auto described = [&](const char* text) {
        auto out = saved;
        out.description = text;
        return out;
    };
    const ipc::PresetLoad loaded{.preset_id = "p", .screen_id = "main", .target_bus = "pgm"};
    auto with_transition = [&](bool enabled) {
        auto out = loaded;
        out.enable_transition = enabled;
        return out;
    };
    const Case cases[] = {
        {R"({"cmd":"preset.load","preset_id":"p","screen_id":"main","target_bus":"pgm"})", ok(loaded)},
        {R"({"cmd":"preset.load","preset_id":"p","screen_id":"main","target_bus":"pgm","enable_transition":null})",
         ok(loaded)},
        {R"({"cmd":"preset.load","preset_id":"p","screen_id":"main","target_bus":"pgm","enable_transition":false})",
         ok(with_transition(false))},
        {R"({"cmd":"preset.load","preset_id":"p","screen_id":"main","target_bus":"pgm","enable_transition":true})",
         ok(with_transition(true))},
        {R"({"cmd":"preset.load","preset_id":"p","screen_id":"main","target_bus":"pgm","enable_transition":"true"})",
         error("invalid type: string \"true\", expected a boolean")},
        {R"({"cmd":"preset.load","preset_id":"p","screen_id":"main","target_bus":"pgm","enable_transition":1})",
         error("invalid type: integer `1`, expected a boolean")},
        {R"({"cmd":"preset.save","preset_id":"p","name":"Show","screen_id":"main","source_bus":"pgm"})", ok(saved)},
        {R"({"cmd":"preset.save","preset_id":"p","name":"Show","description":null,"screen_id":"main","source_bus":"pgm"})",
         ok(saved)},
        {R"({"cmd":"preset.save","preset_id":"p","name":"Show","description":"","screen_id":"main","source_bus":"pgm"})",
         ok(described(""))},
        {R"({"cmd":"preset.save","preset_id":"p","name":"Show","description":3,"screen_id":"main","source_bus":"pgm"})",
         error("invalid type: integer `3`, expected a string")},
        // Buses and names are judged when the command runs.
        {R"({"cmd":"preset.save","preset_id":"p","name":"Show","screen_id":"main","source_bus":"PGM"})",
         ok(ipc::PresetSave{.preset_id = "p", .name = "Show", .screen_id = "main", .source_bus = "PGM"})},
        {R"({"cmd":"preset.load","preset_id":"p","screen_id":"main","target_bus":"program"})",
         ok(ipc::PresetLoad{.preset_id = "p", .screen_id = "main", .target_bus = "program"})},
        {R"({"cmd":"preset.rename","preset_id":"p","new_name":"   "})",
         ok(ipc::PresetRename{.preset_id = "p", .new_name = "   "})},
        {R"({"cmd":"preset.list","filter":"x"})", ok(ipc::PresetList{})},
        {R"({"cmd":"preset.delete","preset_id":"p","filter":"x"})", ok(ipc::PresetDelete{.preset_id = "p"})},
        {R"({"cmd":"preset.rename","preset_id":"p","preset_id":"q","new_name":"n"})", error("duplicate field `preset_id`")},
        {R"(["preset.load","p","main","pgm"])",
         error("invalid length 4, expected struct variant IpcCommand::PresetLoad with 5 elements")},
        {R"(["preset.load","p","main","pgm",null,null])", ok(loaded)},
        {R"(["preset.load","p","main"])",
         error("invalid length 2, expected struct variant IpcCommand::PresetLoad with 5 elements")},
        {R"({"cmd":"preset.list","message_id":4294967295})", ok(ipc::PresetList{.message_id = 4294967295u})},
        {R"({"cmd":"preset.list","message_id":4294967296})",
         error("invalid value: integer `4294967296`, expected u32")},
        {R"({"cmd":"preset.delete","preset_id":"p","message_id":-1})",
         error("invalid value: integer `-1`, expected u32")},
    };
    check_all(cases);
}

// Every record in both forms, and the first absent required member named in
// declaration order.
TEST(PresetCommands, RecordsByNameAndByPosition) {
    const Case cases[] = {
        {R"(["preset.save","p","Show",null,"main","pgm",1])",
         ok(ipc::PresetSave{.preset_id = "p", .name = "Show", .screen_id = "main", .source_bus = "pgm", .message_id = 1u})},
        {R"(["preset.save","p","Show","about","main","pgm"])",
         error("invalid length 5, expected struct variant IpcCommand::PresetSave with 6 elements")},
        {R"(["preset.save","p","Show"])",
         error("invalid length 2, expected struct variant IpcCommand::PresetSave with 6 elements")},
        {R"({"cmd":"preset.save","name":"Show","source_bus":"pgm"})", error("missing field `preset_id`")},
        {R"({"cmd":"preset.save","preset_id":"p","name":"Show","source_bus":"pgm"})", error("missing field `screen_id`")},
        {R"({"cmd":"preset.save","preset_id":"p","screen_id":"main"})", error("missing field `name`")},
        {R"({"cmd":"preset.save","preset_id":"p","name":"Show","screen_id":"main"})", error("missing field `source_bus`")},
        {R"({"cmd":"preset.load","preset_id":"p","screen_id":"main"})", error("missing field `target_bus`")},
        {R"({"cmd":"preset.load","preset_id":"p","screen_id":"main","target_bus":"pgm","enable_transition":null,"enable_transition":true})",
         error("duplicate field `enable_transition`")},
        {R"(["preset.load","p","main","pgm",true,7])",
         ok(ipc::PresetLoad{.preset_id = "p", .screen_id = "main", .target_bus = "pgm", .enable_transition = true,
                            .message_id = 7u})},
        {R"(["preset.list",8])", ok(ipc::PresetList{.message_id = 8u})},
        {R"(["preset.list"])", error("invalid length 0, expected struct variant IpcCommand::PresetList with 1 element")},
        {R"(["preset.delete","p",null])", ok(ipc::PresetDelete{.preset_id = "p"})},
        {R"(["preset.delete","p"])",
         error("invalid length 1, expected struct variant IpcCommand::PresetDelete with 2 elements")},
        {R"({"cmd":"preset.delete"})", error("missing field `preset_id`")},
        {R"(["preset.rename","p","New",null])", ok(ipc::PresetRename{.preset_id = "p", .new_name = "New"})},
        {R"(["preset.rename","p","New",null,null])", error("invalid length 4, expected 3 elements in sequence")},
        {R"({"cmd":"preset.rename","preset_id":"p"})", error("missing field `new_name`")},
        {R"({"cmd":"preset.rename","preset_id":"p","new_name":null})", error("invalid type: null, expected a string")},
        {R"({"cmd":"preset.load","preset_id":5,"screen_id":"main","target_bus":"pgm"})",
         error("invalid type: integer `5`, expected a string")},
    };
    check_all(cases);
}

}  // namespace
