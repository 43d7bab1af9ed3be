#include "config/render_mode_profile.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/logging.hpp"
#include "support/scoped_env.hpp"
#include "support/log_lines.hpp"

namespace {

namespace fs = std::filesystem;
using settings::EngineRenderMode;


class RenderModeProfile : public testing::Test {
protected:
    void SetUp() override {
        log_file_ = fs::temp_directory_path() / ("orvane_render_mode_" + std::to_string(::getpid()) + ".log");
        fs::remove(log_file_);
        common::init_logging("info", log_file_);
    }
    void TearDown() override {
        common::init_logging("info", std::nullopt);
        fs::remove(log_file_);
    }
    // The messages logged, one a line, without the time, level and module.
    std::string log_text() const {
        std::ifstream in(log_file_);
        return support::log_messages(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

    ScopedEnv env_{"OV_LOG", "OV_ENABLE_HDR_VIDEO_RENDER", "OV_SDR_ENGINE_HDR_TONEMAP_MODE",
                   "OV_SDR_ENGINE_HDR_TONEMAP_EXPOSURE", "OV_HDR_STREAM_TONEMAP_EXPOSURE"};
    fs::path log_file_;
};

TEST_F(RenderModeProfile, SdrSetsItsDefaultsButKeepsAPresetVariable) {
    ::setenv("OV_SDR_ENGINE_HDR_TONEMAP_MODE", "reinhard", 1);

    const metal_engine::CompositorSwitches switches = engine::read_compositor_switches(EngineRenderMode::Sdr);

    // OV_ENABLE_HDR_VIDEO_RENDER=0, the preset mode and an exposure of 0.05.
    EXPECT_FALSE(switches.hdr_video_render_enabled);
    EXPECT_EQ(switches.sdr_hdr_tonemap_mode, metal_engine::SdrHdrTonemapMode::Reinhard);
    EXPECT_FLOAT_EQ(switches.sdr_hdr_tonemap_exposure, 0.05f);
    EXPECT_EQ(std::getenv("OV_SDR_ENGINE_HDR_TONEMAP_EXPOSURE"), nullptr) << "the environment is only read";
    EXPECT_EQ(std::getenv("OV_HDR_STREAM_TONEMAP_EXPOSURE"), nullptr);
    EXPECT_EQ(log_text(),
              "[Settings] Engine render mode: SDR\n"
              "[Settings] Applied startup env OV_ENABLE_HDR_VIDEO_RENDER=0 (from engine_render_mode)\n"
              "[Settings] Preserving pre-set env OV_SDR_ENGINE_HDR_TONEMAP_MODE (engine_render_mode default "
              "would set 'aces')\n"
              "[Settings] Applied startup env OV_SDR_ENGINE_HDR_TONEMAP_EXPOSURE=0.05 (from engine_render_mode)\n");
}

TEST_F(RenderModeProfile, HdrLeavesTheSdrToneMappingAloneAndTreatsEmptyAsSet) {
    ::setenv("OV_ENABLE_HDR_VIDEO_RENDER", "", 1);
    ::setenv("OV_SDR_ENGINE_HDR_TONEMAP_MODE", "hable", 1);

    const metal_engine::CompositorSwitches switches = engine::read_compositor_switches(EngineRenderMode::Hdr);

    // The empty OV_ENABLE_HDR_VIDEO_RENDER is kept (and is off), the stream
    // exposure defaults to 0.85 and the unknown "hable" is ACES.
    EXPECT_FALSE(switches.hdr_video_render_enabled);
    EXPECT_FLOAT_EQ(switches.sdr_hdr_tonemap_exposure, 0.85f);
    EXPECT_EQ(switches.sdr_hdr_tonemap_mode, metal_engine::SdrHdrTonemapMode::Aces);
    EXPECT_EQ(std::getenv("OV_HDR_STREAM_TONEMAP_EXPOSURE"), nullptr) << "the environment is only read";
    EXPECT_EQ(log_text(),
              "[Settings] Engine render mode: HDR\n"
              "[Settings] Preserving pre-set env OV_ENABLE_HDR_VIDEO_RENDER (engine_render_mode default would "
              "set '1')\n"
              "[Settings] Applied startup env OV_HDR_STREAM_TONEMAP_EXPOSURE=0.85 (from engine_render_mode)\n");
}

TEST_F(RenderModeProfile, HdrDefaultsReachTheCompositorsPixelFormat) {
    const metal_engine::CompositorSwitches switches = engine::read_compositor_switches(EngineRenderMode::Hdr);

    EXPECT_TRUE(switches.hdr_video_render_enabled);
    EXPECT_EQ(metal_engine::compositor_pixel_format(switches), platform::gpu::PixelFormat::rgba16f);
}

TEST_F(RenderModeProfile, RendererSwitchesAddTheDisplayHintAndTheTextRasterMode) {
    ScopedEnv renderer_env{"OV_VIDEO_DISPLAY_FPS_HINT", "OV_TEXT_RASTER_ASYNC", "OV_IMAGE_DECODE_WORKERS"};
    EXPECT_EQ(engine::read_renderer_switches(EngineRenderMode::Sdr).video_display_fps_hint, 60.0);
    ScopedEnv::set("OV_VIDEO_DISPLAY_FPS_HINT", "50");
    ScopedEnv::set("OV_TEXT_RASTER_ASYNC", " Yes ");
    ScopedEnv::set("OV_IMAGE_DECODE_WORKERS", " 12 ");
    const metal_engine::RendererSwitches switches = engine::read_renderer_switches(EngineRenderMode::Sdr);
    EXPECT_EQ(switches.video_display_fps_hint, 50.0);
    EXPECT_EQ(switches.image_decode_workers, 8u);
    EXPECT_TRUE(switches.text_raster_async);
    EXPECT_EQ(switches.compositor, engine::read_compositor_switches(EngineRenderMode::Sdr));
}

}  // namespace
