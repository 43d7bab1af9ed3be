#pragma once
// The clip decoders' switches, read once at start-up and handed to the
// decoder factory, which passes them to every load and decoder it makes: the
// decoder threads read no environment.
#include <cstdint>
#include <optional>
#include <string>

#include "airplay/audioqueue_latency.hpp"
#include "common/env.hpp"

namespace metal_engine::video {

// How a half-float picture's transfer is taken: from its metadata, always
// linear, or linear only where the metadata says nothing.
enum class Rgba16TransferMode : std::uint8_t { Metadata = 0, ForceLinear = 1, Auto = 2 };

struct VideoSwitches {
    // Choosing a decoder for a load.
    bool dxv_force_mvp = false;                 // OV_VIDEO_DXV_DXT5_MVP or OV_VIDEO_DXV_MVP on
    bool dxv_gpu_requested = false;             // OV_VIDEO_DXV_DXT1_GPU on, or any DXV GPU setting present
    bool dxv_decoder_setting = false;           // OV_VIDEO_DXV_DECODE_BACKEND or _NATIVE_FALLBACK_PORTABLE present
    bool dxv_no_cpu_fallback = true;            // OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK unset or on
    bool prores_overflow_ffmpeg = false;        // OV_VIDEO_PRORES_OVERFLOW_FFMPEG
    std::uint64_t prores_overflow_limit = 2;    // OV_VIDEO_PRORES_OVERFLOW_LIMIT, at least 1

    // The decoder loop, when a clip opens.
    bool audio_disabled = false;                // OV_VIDEO_DISABLE_AUDIO
    bool disable_manual_forward = false;        // OV_VIDEO_DISABLE_MANUAL_FORWARD
    bool simple_loop_mode = false;              // OV_VIDEO_SIMPLE_LOOP_MODE
    bool allow_direct_audio_with_manual_step = false;      // OV_VIDEO_ALLOW_DIRECT_AUDIO_WITH_MANUAL_STEP
    bool allow_direct_audio_with_pipeline = false;         // OV_VIDEO_ALLOW_DIRECT_AUDIO_WITH_PIPELINE
    bool allow_direct_audio_for_managed_sources = false;   // OV_VIDEO_ALLOW_DIRECT_AUDIO_FOR_MANAGED_SOURCES
    bool audio_tap = true;                      // OV_VIDEO_AUDIO_TAP
    bool eager_local_audio_output = true;       // OV_VIDEO_EAGER_LOCAL_AUDIO_OUTPUT
    bool allow_local_audio_sink_with_pipeline = false;     // OV_VIDEO_ALLOW_LOCAL_AUDIO_SINK_WITH_PIPELINE
    // OV_VIDEO_MANUAL_AUDIO_BACKEND: false for "renderer", "samplebuffer" or
    // "sample-buffer"; the alias says "global" or "pipeline" was given, which
    // the first manual-step output warns about.
    bool manual_audio_backend = true;
    bool manual_audio_backend_alias = false;
    // The clip's own sound players and the pipeline they publish to.
    airplay::AudioQueueSwitches audio;

    // The layout decoded video is asked for, and the half-float transfer.
    bool hdr_video_render = false;              // OV_ENABLE_HDR_VIDEO_RENDER
    bool hdr_video_prefer_yuv = true;           // OV_HDR_VIDEO_PREFER_YUV
    // OV_HDR_VIDEO_RGBA16_FORCE_LINEAR_TRANSFER when set, else
    // OV_HDR_VIDEO_RGBA16_ASSUME_LINEAR on, else OV_HDR_VIDEO_RGBA16_TRANSFER_MODE.
    Rgba16TransferMode rgba16_transfer_mode = Rgba16TransferMode::Auto;

    bool operator==(const VideoSwitches&) const = default;
};

// Every switch from `lookup`, with the parse rules each has always had.
VideoSwitches video_switches_from(const common::EnvironmentLookup& lookup);

}  // namespace metal_engine::video
