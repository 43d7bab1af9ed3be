#include <gtest/gtest.h>

#include <map>
#include <string>

#include "metal_engine/video/video_switches.hpp"
#include "platform/audio/pipeline_port.hpp"

namespace {

using metal_engine::video::VideoSwitches;
using metal_engine::video::video_switches_from;

VideoSwitches from(const std::map<std::string, std::string>& variables) {
    return video_switches_from([&](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    });
}

TEST(VideoSwitches, UnsetVariablesGiveTheDefaults) { EXPECT_EQ(from({}), VideoSwitches{}); }

// Each family keeps its own rule: strict switches take only "1", "true" and
// "yes"; permissive ones are on for anything but their off words; presence
// alone counts for the DXV settings.
TEST(VideoSwitches, EachSwitchFollowsItsOwnRule) {
    struct Case {
        std::map<std::string, std::string> variables;
        bool VideoSwitches::*member;
        bool expected;
    };
    const Case cases[] = {
        {{{"OV_VIDEO_DISABLE_AUDIO", " Yes "}}, &VideoSwitches::audio_disabled, true},
        {{{"OV_VIDEO_DISABLE_AUDIO", "on"}}, &VideoSwitches::audio_disabled, false},
        {{{"OV_VIDEO_DXV_MVP", "1"}}, &VideoSwitches::dxv_force_mvp, true},
        {{{"OV_VIDEO_DXV_DXT1_GPU_INFLIGHT", ""}}, &VideoSwitches::dxv_gpu_requested, true},
        {{{"OV_VIDEO_DXV_DECODE_BACKEND", "x"}}, &VideoSwitches::dxv_decoder_setting, true},
        {{{"OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK", "0"}}, &VideoSwitches::dxv_no_cpu_fallback, false},
        {{{"OV_VIDEO_DXV_GPU_NO_CPU_FALLBACK", "true"}}, &VideoSwitches::dxv_no_cpu_fallback, true},
        {{{"OV_VIDEO_SIMPLE_LOOP_MODE", "anything"}}, &VideoSwitches::simple_loop_mode, true},
        {{{"OV_VIDEO_SIMPLE_LOOP_MODE", "OFF"}}, &VideoSwitches::simple_loop_mode, false},
        {{{"OV_VIDEO_EAGER_LOCAL_AUDIO_OUTPUT", "no"}}, &VideoSwitches::eager_local_audio_output, false},
        {{{"OV_VIDEO_AUDIO_TAP", "0"}}, &VideoSwitches::audio_tap, false},
        {{{"OV_VIDEO_ALLOW_LOCAL_AUDIO_SINK_WITH_PIPELINE", "\xff"}},
         &VideoSwitches::allow_local_audio_sink_with_pipeline, false},
        {{{"OV_VIDEO_MANUAL_AUDIO_BACKEND", "sample-buffer"}}, &VideoSwitches::manual_audio_backend, false},
        {{{"OV_VIDEO_MANUAL_AUDIO_BACKEND", "Global"}}, &VideoSwitches::manual_audio_backend, true},
        {{{"OV_VIDEO_MANUAL_AUDIO_BACKEND", "pipeline"}}, &VideoSwitches::manual_audio_backend_alias, true},
        {{{"OV_ENABLE_HDR_VIDEO_RENDER", "on"}}, &VideoSwitches::hdr_video_render, true},
        {{{"OV_HDR_VIDEO_PREFER_YUV", "0"}}, &VideoSwitches::hdr_video_prefer_yuv, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(from(c.variables).*c.member, c.expected) << c.variables.begin()->first << "=" << c.variables.begin()->second;
    }
}

// The players' sound switches ride along, and the pipeline a decoder makes
// for itself answers the monitor question from them.
TEST(VideoSwitches, TheAudioPartReachesTheDetachedPipeline) {
    const VideoSwitches switches =
        from({{"OV_AUDIO_INTERNAL_MONITOR", " No "}, {"OV_AUDIO_NUM_BUFFERS", "+5"}, {"OV_AUDIO_LATENCY_PROFILE", "Ultra"}});
    EXPECT_FALSE(switches.audio.internal_monitor);
    EXPECT_EQ(switches.audio.num_buffers, 5u);
    EXPECT_EQ(switches.audio.latency_profile, "ultra");
    EXPECT_FALSE(platform::audio::detached_audio_pipeline(switches.audio.internal_monitor)->pipeline_audio_monitor_active());
    EXPECT_TRUE(from({{"OV_AUDIO_INTERNAL_MONITOR", "off"}}).audio.internal_monitor) << "only 0, false and no turn it off";
    EXPECT_TRUE(platform::audio::detached_audio_pipeline(true)->pipeline_audio_monitor_active());
}

TEST(VideoSwitches, OverflowLimitIsAWholeNumberOfAtLeastOne) {
    const std::pair<const char*, std::uint64_t> cases[] = {{"5", 5}, {" 3 ", 3}, {"0", 1}, {"-1", 2}, {"2x", 2}, {"", 2}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(from({{"OV_VIDEO_PRORES_OVERFLOW_LIMIT", text}}).prores_overflow_limit, expected) << text;
    }
}

// The forcing switch decides when set; the older assume-linear switch comes
// next; the named mode last.
TEST(VideoSwitches, HalfFloatTransferModeFollowsTheSwitchesInOrder) {
    using metal_engine::video::Rgba16TransferMode;
    struct Case {
        std::map<std::string, std::string> variables;
        Rgba16TransferMode expected;
    };
    const Case cases[] = {
        {{}, Rgba16TransferMode::Auto},
        {{{"OV_HDR_VIDEO_RGBA16_FORCE_LINEAR_TRANSFER", "1"}, {"OV_HDR_VIDEO_RGBA16_TRANSFER_MODE", "metadata"}},
         Rgba16TransferMode::ForceLinear},
        {{{"OV_HDR_VIDEO_RGBA16_FORCE_LINEAR_TRANSFER", "0"}, {"OV_HDR_VIDEO_RGBA16_ASSUME_LINEAR", "1"}},
         Rgba16TransferMode::Metadata},
        {{{"OV_HDR_VIDEO_RGBA16_ASSUME_LINEAR", "yes"}}, Rgba16TransferMode::ForceLinear},
        {{{"OV_HDR_VIDEO_RGBA16_TRANSFER_MODE", " Track "}}, Rgba16TransferMode::Metadata},
        {{{"OV_HDR_VIDEO_RGBA16_TRANSFER_MODE", "linear"}}, Rgba16TransferMode::ForceLinear},
        {{{"OV_HDR_VIDEO_RGBA16_TRANSFER_MODE", "other"}}, Rgba16TransferMode::Auto},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(from(c.variables).rgba16_transfer_mode, c.expected) << c.variables.size();
    }
}

}  // namespace
