// Events as a client reads them: "event" first, members in declared order,
// 32-bit floats in their own shortest form, absent members left out or null
// as each record says; and the status records' reply form beside them.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ipc/protocol/ipc_event.hpp"
#include "ipc/protocol/status_records_json.hpp"
#include "json/codec.hpp"

namespace {

std::string text_of(ipc::IpcEvent event) {
    auto text = ipc::event_to_text(event);
    EXPECT_TRUE(text.has_value()) << text.error();
    return text.value_or("");
}

// The form a reply carries: an in-memory value, members sorted by name.
template <class Record>
std::string reply_form(const Record& record) {
    return json::value_from_node(ipc::to_node(record)).dump();
}

struct EventCase {
    const char* name;
    ipc::IpcEvent event;
    std::string expected;
};

void PrintTo(const EventCase& test_case, std::ostream* out) { *out << test_case.name; }

class EventText : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventText, IsWrittenInDeclaredOrder) { EXPECT_EQ(text_of(GetParam().event), GetParam().expected); }

ipc::TelemetryUpdateEvent bare_telemetry() {
    ipc::TelemetryUpdateEvent telemetry;
    telemetry.fps = 60.0;
    telemetry.frame_time_ms = 16.5;
    return telemetry;
}

ipc::TelemetryUpdateEvent full_telemetry() {
    ipc::TelemetryUpdateEvent telemetry = bare_telemetry();
    telemetry.dropped_frames = 3;
    telemetry.backend = "opengl";
    telemetry.video_status.push_back({"v1", 1.5, 10.0, true, -1, "loop", std::nullopt, std::nullopt});
    telemetry.target_fps = 59.94;
    telemetry.audio_levels["main:pgm"] = 0.1F;
    ipc::SystemInfoIpc system;
    system.incoming_mbps = 0.0;
    system.outgoing_mbps = 2.5;
    telemetry.system_info = system;
    return telemetry;
}

ipc::LayerPatchedEvent patched() {
    ipc::LayerPatchedEvent event{"main", "pgm", "L1", {}};
    event.patch.opacity = 0.5F;
    return event;
}

const EventCase kEventCases[] = {
    {"presets_changed_has_only_its_name", {ipc::PresetsChangedEvent{}}, R"({"event":"presets_changed"})"},
    {"telemetry_without_lists_has_the_two_figures",
     {bare_telemetry()},
     R"({"event":"telemetry_update","fps":60.0,"frame_time_ms":16.5})"},
    {"telemetry_with_everything_in_table_order",
     {full_telemetry()},
     R"({"event":"telemetry_update","fps":60.0,"frame_time_ms":16.5,"dropped_frames":3,"backend":"opengl",)"
     R"("video_status":[{"video_id":"v1","current_time":1.5,"duration":10.0,"is_playing":true,"play_direction":-1,)"
     R"("playback_mode":"loop","seek_in":null,"seek_out":null}],"target_fps":59.94,"audio_levels":{"main:pgm":0.1},)"
     R"("system_info":{"incoming_mbps":0.0,"outgoing_mbps":2.5}})"},
    {"aspect_ratio_keeps_its_single_precision_form",
     {ipc::LayerAspectRatioChangedEvent{"main", "pvw", "L2", 0.1F}},
     R"({"event":"layer_aspect_ratio_changed","screen_id":"main","bus":"pvw","layer_id":"L2","aspect_ratio":0.1})"},
    {"non_finite_float_is_null",
     {ipc::NdiResolutionChangedEvent{"ndi-1", 1920, 1080, std::numeric_limits<float>::quiet_NaN()}},
     R"({"event":"ndi_resolution_changed","layer_id":"ndi-1","width":1920,"height":1080,"fps":null})"},
    {"layer_patch_carries_only_its_members",
     {patched()},
     R"({"event":"layer_patched","screen_id":"main","bus":"pgm","layer_id":"L1","patch":{"opacity":0.5}})"},
    {"bus_layers_changed", {ipc::BusLayersChangedEvent{"main", "pvw"}},
     R"({"event":"bus_layers_changed","screen_id":"main","bus":"pvw"})"},
    {"viewport_state", {ipc::ViewportStateChangedEvent{"s2", "pgm", true, false}},
     R"({"event":"viewport_state_changed","screen_id":"s2","bus":"pgm","ftb":true,"freeze":false})"},
    {"composition_size",
     {ipc::CompositionSizeChangedEvent{"main", 1920, 1080, 960, 540}},
     R"({"event":"composition_size_changed","screen_id":"main","composition_width":1920,)"
     R"("composition_height":1080,"preview_width":960,"preview_height":540})"},
    {"document_that_could_not_be_converted_is_null",
     {ipc::TimelineDocumentUpdatedEvent{"t1", json::Value()}},
     R"({"event":"timeline_document_updated","timeline_id":"t1","document":null})"},
    {"document_members_in_name_order",
     {ipc::GridDocumentUpdatedEvent{"g1", json::Value(nlohmann::json{{"name", "A"}, {"columns", 4}})}},
     R"({"event":"grid_document_updated","grid_id":"g1","document":{"columns":4,"name":"A"}})"},
    {"timeline_playback_without_clock_members",
     {ipc::TimelinePlaybackUpdatedEvent{"t1", 2.0, 30.0, true, std::nullopt, std::nullopt, std::nullopt}},
     R"({"event":"timeline_playback_updated","timeline_id":"t1","time":2.0,"duration":30.0,"playing":true})"},
    {"timeline_playback_with_clock_members",
     {ipc::TimelinePlaybackUpdatedEvent{"t1", 2.0, 30.0, false, "ltc", true, "01:00:00:00"}},
     R"({"event":"timeline_playback_updated","timeline_id":"t1","time":2.0,"duration":30.0,"playing":false,)"
     R"("clock_source":"ltc","timecode_locked":true,"timecode":"01:00:00:00"})"},
    {"grid_without_layers_writes_an_empty_array", {ipc::GridPlaybackUpdatedEvent{"g1", {}}},
     R"({"event":"grid_playback_updated","grid_id":"g1","layers":[]})"},
    {"grid_layer_slots_null_progress_single_precision",
     {ipc::GridPlaybackUpdatedEvent{"g1", {{"gl1", std::nullopt, std::nullopt, 0.1F}}}},
     R"({"event":"grid_playback_updated","grid_id":"g1","layers":[{"layer_id":"gl1","active_slot_id":null,)"
     R"("outgoing_slot_id":null,"transition_progress":0.1}]})"},
    {"deleted_documents", {ipc::TimelineDeletedEvent{"t9"}}, R"({"event":"timeline_deleted","timeline_id":"t9"})"},
    {"capture_saved",
     {ipc::ViewportCaptureSavedEvent{"main", "pgm", "/media/cap.png", "cap.png"}},
     R"({"event":"viewport_capture_saved","screen_id":"main","bus":"pgm","path":"/media/cap.png","media_id":"cap.png"})"},
    {"mixer_channel_without_device",
     {ipc::AudioMixerChannelsUpdatedEvent{
         {{"c1", "screen_pgm", "b1", 1.0F, false, 0.1F, 0.0F, 0.0F, 0.0F, 0.0F, std::nullopt, std::nullopt}},
         std::nullopt}},
     R"({"event":"audio_mixer_channels_updated","channels":[{"channel_id":"c1","kind":"screen_pgm","bus_id":"b1",)"
     R"("volume":1.0,"mute":false,"level":0.1,"send_bus1":0.0,"send_bus2":0.0,"send_bus3":0.0,"send_bus4":0.0}]})"},
    {"preview_in_shared_files_has_no_data", {ipc::PreviewEvent{640, 360, "bgra", "", true}},
     R"({"event":"preview","width":640,"height":360,"format":"bgra","shared_memory":true})"},
    {"preview_with_payload_and_no_shared_flag", {ipc::PreviewEvent{64, 36, "jpeg", "abc", false}},
     R"({"event":"preview","width":64,"height":36,"format":"jpeg","data":"abc"})"},
};

INSTANTIATE_TEST_SUITE_P(Events, EventText, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventText, TextThatIsNotUtf8CannotBeWritten) {
    auto text = ipc::event_to_text(ipc::IpcEvent{ipc::GridDeletedEvent{"\xff\xfe"}});
    EXPECT_FALSE(text.has_value());
}

// ---- the same records inside a reply ---------------------------------------------

TEST(StatusRecordReplyForm, MembersSortedFloatsWidenedAbsenceRulesKept) {
    EXPECT_EQ(reply_form(ipc::CapabilitiesInfo{4, 16, 16384, "desktop"}),
              R"({"max_layers":16,"max_outputs":4,"max_resolution":16384,"tier":"desktop"})");
    EXPECT_EQ(reply_form(ipc::VideoStatusInfo{"v1", 0.0, 2.0, false, 1, "once", std::nullopt, 1.5}),
              R"({"current_time":0.0,"duration":2.0,"is_playing":false,"play_direction":1,)"
              R"("playback_mode":"once","seek_in":null,"seek_out":1.5,"video_id":"v1"})");
    EXPECT_EQ(reply_form(ipc::GridPlaybackLayerStatusInfo{"gl1", "s1", std::nullopt, 0.1F}),
              R"({"active_slot_id":"s1","layer_id":"gl1","outgoing_slot_id":null,)"
              R"("transition_progress":0.10000000149011612})");
    EXPECT_EQ(reply_form(ipc::SystemInfoIpc{}), R"({"incoming_mbps":0.0,"outgoing_mbps":0.0})");
    EXPECT_EQ(reply_form(ipc::ShaderLayerStatusInfo{"main", "pgm", "L1", "plasma", std::nullopt, {}}),
              R"({"bus":"pgm","inputs":{},"layer_id":"L1","screen_id":"main","shader_id":"plasma"})");
    EXPECT_EQ(reply_form(ipc::UserEffectsLayerStatusInfo{"main", "pvw", "L3", {}}),
              R"({"bus":"pvw","layer_id":"L3","screen_id":"main","user_effects":[]})");
}

TEST(StatusRecordReplyForm, SystemInfoStreamsAppearOnlyWhenThereAreSome) {
    ipc::SystemInfoIpc system;
    system.cpu_load_percent = 12.5;
    system.output_streams.push_back({"out-1", "NDI A", "ndi", 80.0, 60.0, std::nullopt, 0});
    EXPECT_EQ(reply_form(system),
              R"({"cpu_load_percent":12.5,"incoming_mbps":0.0,"outgoing_mbps":0.0,"output_streams":)"
              R"([{"fps":60.0,"id":"out-1","kind":"ndi","mbps":80.0,"name":"NDI A","udp_backpressure_drops":0}]})");
}

TEST(StatusRecordReplyForm, PlaybackMetricsAlwaysCarryAllMembersWithNullMeasurements) {
    ipc::VideoPlaybackMetricsInfo metrics;
    metrics.video_id = "v1";
    metrics.decoder_last_pts_delta_ms = std::numeric_limits<double>::infinity();
    const auto value = json::value_from_node(ipc::to_node(metrics));
    EXPECT_EQ(value.size(), 56U);
    EXPECT_TRUE(value.at("decoder_avg_pts_jitter_ms").is_null());
    EXPECT_EQ(value.at("video_id"), "v1");
    // The reply's writer turns what is not finite into null as well.
    EXPECT_NE(value.dump().find(R"("decoder_last_pts_delta_ms":null)"), std::string::npos);
}

TEST(StatusRecordEventForm, PlaybackMetricsCarryTheDecoderCountersInTheirPlace) {
    ipc::DecoderMetricsInfo decoder;
    decoder.decoder_accepted_frames = 7;
    decoder.decoder_duplicate_frames = 2;
    decoder.decoder_pts_backsteps = 1;
    decoder.decoder_last_pts_delta_ms = 40.0;
    decoder.loop_wrap_pts_gap_ms_max = 1.5;
    ipc::VideoPlaybackMetricsInfo metrics;
    static_cast<ipc::DecoderMetricsInfo&>(metrics) = decoder;
    metrics.video_id = "v2";
    metrics.composition_fps_measured = 50.0;
    metrics.composition_repeated_frames = 3;
    ipc::TelemetryUpdateEvent telemetry = bare_telemetry();
    telemetry.video_playback_metrics.push_back(metrics);
    const std::string text = text_of(ipc::IpcEvent{telemetry});
    EXPECT_NE(text.find(R"("composition_fps_measured":50.0,"decoder_accepted_frames":7,"decoder_duplicate_frames":2,)"
                        R"("decoder_pts_backsteps":1,"decoder_last_pts_delta_ms":40.0,"decoder_avg_pts_jitter_ms":null,)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("loop_wrap_pts_gap_ms_max":1.5,"composition_repeated_frames":3,)"), std::string::npos) << text;
}

TEST(StatusRecordEventForm, VideoStatusStartsWithItsIdAndEndsWithTheOutPoint) {
    ipc::TelemetryUpdateEvent telemetry = bare_telemetry();
    telemetry.video_status.push_back({"v7", 0.0, 1.0, false, 0, "loop", 0.25, std::nullopt});
    const std::string text = text_of(ipc::IpcEvent{telemetry});
    EXPECT_NE(text.find(R"([{"video_id":"v7",)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("seek_in":0.25,"seek_out":null}])"), std::string::npos) << text;
}

}  // namespace
