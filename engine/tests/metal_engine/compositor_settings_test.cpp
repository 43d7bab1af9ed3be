#include "metal_engine/compositor_settings.hpp"

#include <gtest/gtest.h>

#include "metal_engine/encoder_size.hpp"

namespace metal_engine {
namespace {

using Env = std::optional<std::string>;

TEST(CompositorSettings, TonemapModeTakesTheFirstPresentVariable) {
    struct Case {
        Env engine;
        Env stream;
        SdrHdrTonemapMode expected;
    };
    const Case cases[] = {
        {std::nullopt, "reinhard", SdrHdrTonemapMode::Reinhard},
        {"sepia", "reinhard", SdrHdrTonemapMode::Aces},  // present but unknown: stream not consulted
        {"  GAMMA ", std::nullopt, SdrHdrTonemapMode::Gamma},
        {std::nullopt, std::nullopt, SdrHdrTonemapMode::Aces},
        {"off", std::nullopt, SdrHdrTonemapMode::Legacy},
        {"3", std::nullopt, SdrHdrTonemapMode::Reinhard},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_sdr_hdr_tonemap_mode(c.engine, c.stream), c.expected)
            << c.engine.value_or("<unset>") << " / " << c.stream.value_or("<unset>");
    }
}

TEST(CompositorSettings, NumbersAreTrimmedClampedOrDefaulted) {
    EXPECT_FLOAT_EQ(parse_sdr_hdr_tonemap_exposure(Env("bright"), std::nullopt), 1.0f);
    EXPECT_FLOAT_EQ(parse_sdr_hdr_tonemap_exposure(Env("0"), std::nullopt), 0.01f);
    EXPECT_FLOAT_EQ(parse_sdr_hdr_tonemap_exposure(Env("100"), std::nullopt), 16.0f);
    EXPECT_FLOAT_EQ(parse_sdr_hdr_tonemap_exposure(std::nullopt, Env(" 2.5 ")), 2.5f);

    struct Case {
        Env value;
        std::size_t low, high, fallback, expected;
    };
    const Case cases[] = {
        {"0", 1, 16, 3, 1},   {"32", 1, 16, 3, 16},  {"-1", 1, 16, 3, 3},     // compositor queue
        {"0", 1, 24, 6, 1},   {"100", 1, 24, 6, 24}, {" 5 ", 1, 24, 6, 5},    // engine queue
        {"five", 1, 24, 6, 6}, {std::nullopt, 1, 24, 6, 6}, {"", 1, 24, 6, 6},
        {"99999999999999999999999", 1, 24, 6, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_clamped_count(c.value, c.low, c.high, c.fallback), c.expected) << c.value.value_or("<unset>");
    }
}

TEST(CompositorSettings, SwitchesAreOnOnlyForTheFourWords) {
    EXPECT_TRUE(parse_env_flag(Env("TRUE"), false));
    EXPECT_TRUE(parse_env_flag(Env(" Yes "), false));
    EXPECT_FALSE(parse_env_flag(Env("enabled"), true));
    EXPECT_FALSE(parse_env_flag(Env("2"), true));
    EXPECT_FALSE(parse_env_flag(Env(""), true));
    EXPECT_TRUE(parse_env_flag(std::nullopt, true));
}

TEST(CompositorSettings, ShaderSwitchesFollowThePixelFormat) {
    const CompositorSwitches switches;
    EXPECT_NE(compositor_shader_defines(platform::gpu::PixelFormat::rgba16f, switches).find("#define OUTPUT_HDR 1\n"),
              std::string::npos);
    EXPECT_NE(compositor_shader_defines(platform::gpu::PixelFormat::bgra8, switches).find("#define OUTPUT_HDR 0\n"),
              std::string::npos);
}

TEST(EncoderSize, HeightStepsAndAspectTruncation) {
    struct Case {
        std::uint32_t width, height, encoder_width, encoder_height;
    };
    const Case cases[] = {
        {1920, 1080, 960, 540},  {3840, 2160, 1280, 720}, {7680, 4320, 1920, 1080}, {1280, 720, 640, 360},
        {640, 360, 640, 360},    {2560, 1440, 960, 540},  {4096, 2160, 1365, 720},  {1080, 1920, 303, 540},
        {1920, 999, 691, 360},   {3840, 1000, 2073, 540}, {1000, 1000, 540, 540},   {1000, 2000, 360, 720},
        {1000, 1999, 270, 540},  {1000, 4000, 270, 1080}, {1000, 3999, 180, 720},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calculate_encoder_size(c.width, c.height), std::pair(c.encoder_width, c.encoder_height))
            << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace metal_engine
