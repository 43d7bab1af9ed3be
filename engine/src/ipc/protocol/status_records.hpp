#pragma once
// The plain status records that telemetry replies and events carry: machine
// load, capability limits, players, decoder metrics, timelines, grid layers,
// mixer channels and the inputs of shader, component and user-effect layers.
// Producers build them whole; the reply and event writers carry them nested.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "effects/layer_effects.hpp"
#include "ipc/protocol/decoder_metrics_info.hpp"
#include "json/value.hpp"

namespace ipc {

struct SystemInfoStreamUsageIpc {
    std::string id;
    std::string name;
    std::string kind;
    double mbps = 0.0;
    std::optional<double> fps;
    std::optional<std::uint64_t> worker_queue_drops;
    std::optional<std::uint64_t> udp_backpressure_drops;
    bool operator==(const SystemInfoStreamUsageIpc&) const = default;
};

struct SystemInfoIpc {
    std::optional<double> cpu_load_percent;
    std::optional<double> gpu_load_percent;
    double incoming_mbps = 0.0;
    double outgoing_mbps = 0.0;
    std::optional<double> render_fps;
    std::optional<double> target_fps;
    std::optional<double> decode_fps;
    std::optional<double> encode_fps;
    std::optional<std::uint64_t> render_dropped_frames;
    std::optional<std::uint64_t> output_worker_queue_drops;
    std::optional<std::uint64_t> output_udp_backpressure_drops;
    std::optional<bool> output_frame_lock_mode;
    std::vector<SystemInfoStreamUsageIpc> input_streams;
    std::vector<SystemInfoStreamUsageIpc> output_streams;
    bool operator==(const SystemInfoIpc&) const = default;
};

struct CapabilitiesInfo {
    std::uint32_t max_outputs = 0;
    std::uint32_t max_layers = 0;
    std::uint32_t max_resolution = 0;
    std::string tier;
    bool operator==(const CapabilitiesInfo&) const = default;
};

struct VideoStatusInfo {
    std::string video_id;
    double current_time = 0.0;
    double duration = 0.0;
    bool is_playing = false;
    std::int8_t play_direction = 1;  // negative: reverse; 0 and 1: forward
    std::string playback_mode;
    std::optional<double> seek_in;
    std::optional<double> seek_out;
    bool operator==(const VideoStatusInfo&) const = default;
};

// The decoder's members come from DecoderMetricsInfo; the JSON form writes
// them between composition_fps_measured and composition_repeated_frames.
struct VideoPlaybackMetricsInfo : DecoderMetricsInfo {
    std::string video_id;
    double media_fps = 0.0;
    double composition_fps_hint = 0.0;
    double composition_fps_measured = 0.0;
    std::uint64_t composition_repeated_frames = 0;
    std::uint32_t composition_repeat_run_current = 0;
    std::uint32_t composition_repeat_run_max = 0;
    std::uint64_t composition_source_advances = 0;
    std::uint64_t cadence_interval_1 = 0;
    std::uint64_t cadence_interval_2 = 0;
    std::uint64_t cadence_interval_3 = 0;
    std::uint64_t cadence_interval_4_plus = 0;
    std::optional<double> cadence_avg_jitter_ms;
    std::uint64_t cadence_stutter_events = 0;
    std::uint64_t sampled_at_unix_ms = 0;
    bool operator==(const VideoPlaybackMetricsInfo&) const = default;
};

struct TimelinePlaybackStatusInfo {
    std::string timeline_id;
    double time = 0.0;
    double duration = 0.0;
    bool playing = false;
    std::optional<std::string> clock_source;  // "internal", "ltc", "mtc" or "artnet"
    std::optional<bool> timecode_locked;
    std::optional<std::string> timecode;
    bool operator==(const TimelinePlaybackStatusInfo&) const = default;
};

struct GridPlaybackLayerStatusInfo {
    std::string layer_id;
    std::optional<std::string> active_slot_id;
    std::optional<std::string> outgoing_slot_id;
    float transition_progress = 0.0F;
    bool operator==(const GridPlaybackLayerStatusInfo&) const = default;
};

struct AudioMixerChannelStateInfo {
    std::string channel_id;
    // "screen_pgm", "screen_pvw", "input_device", "loopback", "internal" or "other"
    std::string kind;
    std::string bus_id;
    float volume = 0.0F;
    bool mute = false;
    float level = 0.0F;
    float send_bus1 = 0.0F;
    float send_bus2 = 0.0F;
    float send_bus3 = 0.0F;
    float send_bus4 = 0.0F;
    std::optional<std::string> output_device;
    std::optional<std::string> output_channels;
    bool operator==(const AudioMixerChannelStateInfo&) const = default;
};

// Input values by input name.
using StatusInputs = std::map<std::string, json::Value>;

struct ShaderLayerStatusInfo {
    std::string screen_id;
    std::string bus;
    std::string layer_id;
    std::string shader_id;
    std::optional<std::string> instance_id;
    StatusInputs inputs;
    bool operator==(const ShaderLayerStatusInfo&) const = default;
};

struct TouchLayerStatusInfo {
    std::string screen_id;
    std::string bus;
    std::string layer_id;
    std::string tox_id;
    StatusInputs inputs;
    bool operator==(const TouchLayerStatusInfo&) const = default;
};

struct UserEffectsLayerStatusInfo {
    std::string screen_id;
    std::string bus;
    std::string layer_id;
    std::vector<effects::UserShaderEffect> user_effects;
    bool operator==(const UserEffectsLayerStatusInfo&) const = default;
};

}  // namespace ipc
