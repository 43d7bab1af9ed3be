#include "ipc/protocol/status_records_json.hpp"

#include "effects/layer_effects_json.hpp"
#include "json/read.hpp"

namespace ipc {
namespace {

using json::write_field;
using json::omit_empty;
using json::write_null;

// The decoder's members belong to the DecoderMetricsInfo base, so their
// member pointers name the base: the record is reached as the derived type
// first, where the generic writer would take it for the base itself.
template <auto Pointer>
json::FieldDef decoder_field(std::string_view name, unsigned flags = json::required) {
    json::FieldDef def;
    def.name = name;
    def.flags = flags;
    def.write = [](const void* record) {
        return json::to_node(static_cast<const VideoPlaybackMetricsInfo*>(record)->*Pointer);
    };
    def.none = [](const void* record) {
        return json::is_none(static_cast<const VideoPlaybackMetricsInfo*>(record)->*Pointer);
    };
    return def;
}

const json::RecordDef kSystemInfoStreamUsageIpc{"struct SystemInfoStreamUsageIpc",
    {
     write_field<&SystemInfoStreamUsageIpc::id>("id"),
     write_field<&SystemInfoStreamUsageIpc::name>("name"),
     write_field<&SystemInfoStreamUsageIpc::kind>("kind"),
     write_field<&SystemInfoStreamUsageIpc::mbps>("mbps"),
     write_field<&SystemInfoStreamUsageIpc::fps>("fps"),
     write_field<&SystemInfoStreamUsageIpc::worker_queue_drops>("worker_queue_drops"),
     write_field<&SystemInfoStreamUsageIpc::udp_backpressure_drops>("udp_backpressure_drops"),
    }};

const json::RecordDef kSystemInfoIpc{"struct SystemInfoIpc",
    {
     write_field<&SystemInfoIpc::cpu_load_percent>("cpu_load_percent"),
     write_field<&SystemInfoIpc::gpu_load_percent>("gpu_load_percent"),
     write_field<&SystemInfoIpc::incoming_mbps>("incoming_mbps"),
     write_field<&SystemInfoIpc::outgoing_mbps>("outgoing_mbps"),
     write_field<&SystemInfoIpc::render_fps>("render_fps"),
     write_field<&SystemInfoIpc::target_fps>("target_fps"),
     write_field<&SystemInfoIpc::decode_fps>("decode_fps"),
     write_field<&SystemInfoIpc::encode_fps>("encode_fps"),
     write_field<&SystemInfoIpc::render_dropped_frames>("render_dropped_frames"),
     write_field<&SystemInfoIpc::output_worker_queue_drops>("output_worker_queue_drops"),
     write_field<&SystemInfoIpc::output_udp_backpressure_drops>("output_udp_backpressure_drops"),
     write_field<&SystemInfoIpc::output_frame_lock_mode>("output_frame_lock_mode"),
     write_field<&SystemInfoIpc::input_streams>("input_streams", omit_empty),
     write_field<&SystemInfoIpc::output_streams>("output_streams", omit_empty),
    }};

const json::RecordDef kCapabilitiesInfo{"struct CapabilitiesInfo",
    {
     write_field<&CapabilitiesInfo::max_outputs>("max_outputs"),
     write_field<&CapabilitiesInfo::max_layers>("max_layers"),
     write_field<&CapabilitiesInfo::max_resolution>("max_resolution"),
     write_field<&CapabilitiesInfo::tier>("tier"),
    }};

const json::RecordDef kVideoStatusInfo{"struct VideoStatusInfo",
    {
     write_field<&VideoStatusInfo::video_id>("video_id"),
     write_field<&VideoStatusInfo::current_time>("current_time"),
     write_field<&VideoStatusInfo::duration>("duration"),
     write_field<&VideoStatusInfo::is_playing>("is_playing"),
     write_field<&VideoStatusInfo::play_direction>("play_direction"),
     write_field<&VideoStatusInfo::playback_mode>("playback_mode"),
     write_field<&VideoStatusInfo::seek_in>("seek_in", write_null),
     write_field<&VideoStatusInfo::seek_out>("seek_out", write_null),
    }};

const json::RecordDef kVideoPlaybackMetricsInfo{"struct VideoPlaybackMetricsInfo",
    {
     write_field<&VideoPlaybackMetricsInfo::video_id>("video_id"),
     write_field<&VideoPlaybackMetricsInfo::media_fps>("media_fps"),
     write_field<&VideoPlaybackMetricsInfo::composition_fps_hint>("composition_fps_hint"),
     write_field<&VideoPlaybackMetricsInfo::composition_fps_measured>("composition_fps_measured"),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_accepted_frames>("decoder_accepted_frames"),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_duplicate_frames>("decoder_duplicate_frames"),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_pts_backsteps>("decoder_pts_backsteps"),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_last_pts_delta_ms>("decoder_last_pts_delta_ms", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_avg_pts_jitter_ms>("decoder_avg_pts_jitter_ms", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::reverse_hap_exact_miss>("reverse_hap_exact_miss"),
     decoder_field<&VideoPlaybackMetricsInfo::reverse_hap_closest_miss>("reverse_hap_closest_miss"),
     decoder_field<&VideoPlaybackMetricsInfo::reverse_hap_deadline_miss>("reverse_hap_deadline_miss"),
     decoder_field<&VideoPlaybackMetricsInfo::reverse_hap_reseek_count>("reverse_hap_reseek_count"),
     decoder_field<&VideoPlaybackMetricsInfo::forward_hap_exact_miss>("forward_hap_exact_miss"),
     decoder_field<&VideoPlaybackMetricsInfo::forward_hap_closest_miss>("forward_hap_closest_miss"),
     decoder_field<&VideoPlaybackMetricsInfo::forward_hap_deadline_miss>("forward_hap_deadline_miss"),
     decoder_field<&VideoPlaybackMetricsInfo::forward_hap_reseek_count>("forward_hap_reseek_count"),
     decoder_field<&VideoPlaybackMetricsInfo::forward_hap_loop_wrap_nil_burst_count>("forward_hap_loop_wrap_nil_burst_count"),
     decoder_field<&VideoPlaybackMetricsInfo::forward_hap_loop_wrap_nil_burst_last>("forward_hap_loop_wrap_nil_burst_last"),
     decoder_field<&VideoPlaybackMetricsInfo::forward_hap_loop_wrap_nil_burst_max>("forward_hap_loop_wrap_nil_burst_max"),
     decoder_field<&VideoPlaybackMetricsInfo::forward_hap_loop_wrap_nil_burst_ms_last>("forward_hap_loop_wrap_nil_burst_ms_last", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::forward_hap_loop_wrap_nil_burst_ms_max>("forward_hap_loop_wrap_nil_burst_ms_max", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::reverse_hap_source_ts_repeat_count>("reverse_hap_source_ts_repeat_count"),
     decoder_field<&VideoPlaybackMetricsInfo::reverse_hap_source_id_repeat_count>("reverse_hap_source_id_repeat_count"),
     decoder_field<&VideoPlaybackMetricsInfo::reverse_hap_source_non_decreasing_count>("reverse_hap_source_non_decreasing_count"),
     decoder_field<&VideoPlaybackMetricsInfo::reverse_hap_dropped_duplicate_source_frames>("reverse_hap_dropped_duplicate_source_frames"),
     decoder_field<&VideoPlaybackMetricsInfo::reverse_hap_last_source_ts>("reverse_hap_last_source_ts", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_queue_depth_last>("decoder_queue_depth_last"),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_queue_depth_max>("decoder_queue_depth_max"),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_queue_depth_avg>("decoder_queue_depth_avg", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_displayed_frame_age_ms_last>("decoder_displayed_frame_age_ms_last", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_displayed_frame_age_ms_max>("decoder_displayed_frame_age_ms_max", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_displayed_frame_age_ms_avg>("decoder_displayed_frame_age_ms_avg", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::decoder_dropped_queued_frames_on_direction_change>("decoder_dropped_queued_frames_on_direction_change"),
     decoder_field<&VideoPlaybackMetricsInfo::first_frame_after_play_ms_last>("first_frame_after_play_ms_last", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::first_frame_after_seek_ms_last>("first_frame_after_seek_ms_last", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::first_frame_after_play_ms_max>("first_frame_after_play_ms_max", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::first_frame_after_seek_ms_max>("first_frame_after_seek_ms_max", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::loop_wrap_count>("loop_wrap_count"),
     decoder_field<&VideoPlaybackMetricsInfo::loop_lookahead_seeded_count>("loop_lookahead_seeded_count"),
     decoder_field<&VideoPlaybackMetricsInfo::loop_sync_prime_seeded_count>("loop_sync_prime_seeded_count"),
     decoder_field<&VideoPlaybackMetricsInfo::loop_wrap_latency_ms_last>("loop_wrap_latency_ms_last", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::loop_wrap_latency_ms_max>("loop_wrap_latency_ms_max", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::loop_wrap_pts_gap_ms_last>("loop_wrap_pts_gap_ms_last", write_null),
     decoder_field<&VideoPlaybackMetricsInfo::loop_wrap_pts_gap_ms_max>("loop_wrap_pts_gap_ms_max", write_null),
     write_field<&VideoPlaybackMetricsInfo::composition_repeated_frames>("composition_repeated_frames"),
     write_field<&VideoPlaybackMetricsInfo::composition_repeat_run_current>("composition_repeat_run_current"),
     write_field<&VideoPlaybackMetricsInfo::composition_repeat_run_max>("composition_repeat_run_max"),
     write_field<&VideoPlaybackMetricsInfo::composition_source_advances>("composition_source_advances"),
     write_field<&VideoPlaybackMetricsInfo::cadence_interval_1>("cadence_interval_1"),
     write_field<&VideoPlaybackMetricsInfo::cadence_interval_2>("cadence_interval_2"),
     write_field<&VideoPlaybackMetricsInfo::cadence_interval_3>("cadence_interval_3"),
     write_field<&VideoPlaybackMetricsInfo::cadence_interval_4_plus>("cadence_interval_4_plus"),
     write_field<&VideoPlaybackMetricsInfo::cadence_avg_jitter_ms>("cadence_avg_jitter_ms", write_null),
     write_field<&VideoPlaybackMetricsInfo::cadence_stutter_events>("cadence_stutter_events"),
     write_field<&VideoPlaybackMetricsInfo::sampled_at_unix_ms>("sampled_at_unix_ms"),
    }};

const json::RecordDef kTimelinePlaybackStatusInfo{"struct TimelinePlaybackStatusInfo",
    {
     write_field<&TimelinePlaybackStatusInfo::timeline_id>("timeline_id"),
     write_field<&TimelinePlaybackStatusInfo::time>("time"),
     write_field<&TimelinePlaybackStatusInfo::duration>("duration"),
     write_field<&TimelinePlaybackStatusInfo::playing>("playing"),
     write_field<&TimelinePlaybackStatusInfo::clock_source>("clock_source"),
     write_field<&TimelinePlaybackStatusInfo::timecode_locked>("timecode_locked"),
     write_field<&TimelinePlaybackStatusInfo::timecode>("timecode"),
    }};

const json::RecordDef kGridPlaybackLayerStatusInfo{"struct GridPlaybackLayerStatusInfo",
    {
     write_field<&GridPlaybackLayerStatusInfo::layer_id>("layer_id"),
     write_field<&GridPlaybackLayerStatusInfo::active_slot_id>("active_slot_id", write_null),
     write_field<&GridPlaybackLayerStatusInfo::outgoing_slot_id>("outgoing_slot_id", write_null),
     write_field<&GridPlaybackLayerStatusInfo::transition_progress>("transition_progress"),
    }};

const json::RecordDef kAudioMixerChannelStateInfo{"struct AudioMixerChannelStateInfo",
    {
     write_field<&AudioMixerChannelStateInfo::channel_id>("channel_id"),
     write_field<&AudioMixerChannelStateInfo::kind>("kind"),
     write_field<&AudioMixerChannelStateInfo::bus_id>("bus_id"),
     write_field<&AudioMixerChannelStateInfo::volume>("volume"),
     write_field<&AudioMixerChannelStateInfo::mute>("mute"),
     write_field<&AudioMixerChannelStateInfo::level>("level"),
     write_field<&AudioMixerChannelStateInfo::send_bus1>("send_bus1"),
     write_field<&AudioMixerChannelStateInfo::send_bus2>("send_bus2"),
     write_field<&AudioMixerChannelStateInfo::send_bus3>("send_bus3"),
     write_field<&AudioMixerChannelStateInfo::send_bus4>("send_bus4"),
     write_field<&AudioMixerChannelStateInfo::output_device>("output_device"),
     write_field<&AudioMixerChannelStateInfo::output_channels>("output_channels"),
    }};

const json::RecordDef kShaderLayerStatusInfo{"struct ShaderLayerStatusInfo",
    {
     write_field<&ShaderLayerStatusInfo::screen_id>("screen_id"),
     write_field<&ShaderLayerStatusInfo::bus>("bus"),
     write_field<&ShaderLayerStatusInfo::layer_id>("layer_id"),
     write_field<&ShaderLayerStatusInfo::shader_id>("shader_id"),
     write_field<&ShaderLayerStatusInfo::instance_id>("instance_id"),
     write_field<&ShaderLayerStatusInfo::inputs>("inputs"),
    }};

const json::RecordDef kTouchLayerStatusInfo{"struct TouchLayerStatusInfo",
    {
     write_field<&TouchLayerStatusInfo::screen_id>("screen_id"),
     write_field<&TouchLayerStatusInfo::bus>("bus"),
     write_field<&TouchLayerStatusInfo::layer_id>("layer_id"),
     write_field<&TouchLayerStatusInfo::tox_id>("tox_id"),
     write_field<&TouchLayerStatusInfo::inputs>("inputs"),
    }};

const json::RecordDef kUserEffectsLayerStatusInfo{"struct UserEffectsLayerStatusInfo",
    {
     write_field<&UserEffectsLayerStatusInfo::screen_id>("screen_id"),
     write_field<&UserEffectsLayerStatusInfo::bus>("bus"),
     write_field<&UserEffectsLayerStatusInfo::layer_id>("layer_id"),
     write_field<&UserEffectsLayerStatusInfo::user_effects>("user_effects"),
    }};

}  // namespace

json::Node to_node(const SystemInfoStreamUsageIpc& value) { return json::write_record(value, kSystemInfoStreamUsageIpc); }
json::Node to_node(const SystemInfoIpc& value) { return json::write_record(value, kSystemInfoIpc); }
json::Node to_node(const CapabilitiesInfo& value) { return json::write_record(value, kCapabilitiesInfo); }
json::Node to_node(const VideoStatusInfo& value) { return json::write_record(value, kVideoStatusInfo); }
json::Node to_node(const VideoPlaybackMetricsInfo& value) { return json::write_record(value, kVideoPlaybackMetricsInfo); }
json::Node to_node(const TimelinePlaybackStatusInfo& value) { return json::write_record(value, kTimelinePlaybackStatusInfo); }
json::Node to_node(const GridPlaybackLayerStatusInfo& value) { return json::write_record(value, kGridPlaybackLayerStatusInfo); }
json::Node to_node(const AudioMixerChannelStateInfo& value) { return json::write_record(value, kAudioMixerChannelStateInfo); }
json::Node to_node(const ShaderLayerStatusInfo& value) { return json::write_record(value, kShaderLayerStatusInfo); }
json::Node to_node(const TouchLayerStatusInfo& value) { return json::write_record(value, kTouchLayerStatusInfo); }
json::Node to_node(const UserEffectsLayerStatusInfo& value) { return json::write_record(value, kUserEffectsLayerStatusInfo); }

}  // namespace ipc
