#include "config/startup_switches.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

namespace {

using engine::StartupSwitches;

TEST(StartupSwitchParsers, UnsignedIntegers) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> expected;
    };
    const std::vector<Case> cases{
        {"4", 4},
        {" \t8\n", 8},
        {"\u00a012\u00a0", 12},  // no-break spaces are trimmed too
        {"+5", 5},
        {"0", 0},
        {"4294967295", 4294967295U},
        {"4294967296", std::nullopt},  // overflow is unparsable, not saturated
        {"-1", std::nullopt},
        {"+-1", std::nullopt},
        {"++1", std::nullopt},
        {"3.0", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::parse_env_u32(c.text), c.expected) << "'" << c.text << "'";
    }
}

TEST(StartupSwitchParsers, Floats) {
    struct Case {
        std::string text;
        std::optional<float> expected;
    };
    const std::vector<Case> cases{
        {"0.5", 0.5F}, {" .25 ", 0.25F}, {"+1", 1.0F}, {"-0.5", -0.5F}, {"1e-1", 0.1F},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt}, {"1e40", std::nullopt},
        {"0.5x", std::nullopt}, {"", std::nullopt}, {"half", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::parse_env_f32(c.text), c.expected) << "'" << c.text << "'";
    }
}

TEST(StartupSwitchParsers, DefaultOnSwitchIsOffOnlyForOffWords) {
    struct Case {
        std::string text;
        bool on;
    };
    const std::vector<Case> cases{
        {"0", false}, {"FALSE", false}, {" Off ", false}, {"1", true},
        {"no", true}, {"", true},       {"disabled", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::env_switch_is_not_off(c.text), c.on) << "'" << c.text << "'";
    }
}

class StartupSwitchesFromEnv : public testing::Test {
protected:
    ScopedEnv env_{"OV_VIDEO_INFO_UPDATE_INTERVAL_TICKS", "OV_MAIN_SCREEN_SOURCE_SNAPSHOTS_ON_DEMAND",
                   "OV_GRID_PVW_SCALE",                   "OV_ATLAS_ENCODER_PREFER_SOFTWARE",
                   "OV_H264_ATLAS_FORCE_KEYFRAME_EVERY_FRAME", "OV_H264_ATLAS_STALL_RECOVERY",
                   "OV_ATLAS_SOFTWARE_MAX_WIDTH",         "OV_ATLAS_SOFTWARE_MAX_HEIGHT",
                   "ORVANE_DISPLAYLINK_MASTER_TIMING",    "OV_ASYNC_BLIT_MAX_INFLIGHT",
                   "OV_ASYNC_BLIT_MAX_INFLIGHT_SNAPSHOT", "OV_ASYNC_BLIT_MAX_INFLIGHT_ATLAS",
                   "OV_ASYNC_BLIT_MAX_INFLIGHT_STREAM",   "OV_GRID_IDLE_UNLOAD_GRACE_MS"};
};

TEST_F(StartupSwitchesFromEnv, UnsetVariablesGiveTheDefaults) {
    const StartupSwitches switches = engine::read_startup_switches();
    EXPECT_EQ(switches.video_info_update_interval_ticks, 2u);
    EXPECT_TRUE(switches.main_screen_source_snapshots_on_demand);
    EXPECT_EQ(switches.grid_pvw_scale, 1.0F);
    EXPECT_FALSE(switches.atlas_encoder_prefer_software);
    EXPECT_FALSE(switches.h264_atlas_force_keyframe_every_frame);
    EXPECT_FALSE(switches.h264_atlas_stall_recovery);
    EXPECT_EQ(switches.atlas_software_max_width, 1280u);
    EXPECT_EQ(switches.atlas_software_max_height, 720u);
    EXPECT_TRUE(switches.displaylink_master_timing);
    EXPECT_EQ(switches.grid_idle_unload_grace_ms, 8000u);
}

TEST_F(StartupSwitchesFromEnv, NumbersAreClampedAndUnparsableOnesTakeTheDefault) {
    struct Case {
        const char* variable;
        std::string value;
        std::uint32_t StartupSwitches::*member;
        std::uint32_t expected;
    };
    const std::vector<Case> cases{
        {"OV_VIDEO_INFO_UPDATE_INTERVAL_TICKS", " 7 ", &StartupSwitches::video_info_update_interval_ticks, 7},
        {"OV_VIDEO_INFO_UPDATE_INTERVAL_TICKS", "0", &StartupSwitches::video_info_update_interval_ticks, 1},
        {"OV_VIDEO_INFO_UPDATE_INTERVAL_TICKS", "99", &StartupSwitches::video_info_update_interval_ticks, 16},
        {"OV_VIDEO_INFO_UPDATE_INTERVAL_TICKS", "-3", &StartupSwitches::video_info_update_interval_ticks, 2},
        {"OV_VIDEO_INFO_UPDATE_INTERVAL_TICKS", "+5", &StartupSwitches::video_info_update_interval_ticks, 2},
        {"OV_ATLAS_SOFTWARE_MAX_WIDTH", "1921", &StartupSwitches::atlas_software_max_width, 1920},
        {"OV_ATLAS_SOFTWARE_MAX_WIDTH", "100", &StartupSwitches::atlas_software_max_width, 160},
        {"OV_ATLAS_SOFTWARE_MAX_WIDTH", "99999", &StartupSwitches::atlas_software_max_width, 3840},
        {"OV_ATLAS_SOFTWARE_MAX_WIDTH", "wide", &StartupSwitches::atlas_software_max_width, 1280},
        {"OV_ATLAS_SOFTWARE_MAX_HEIGHT", "89", &StartupSwitches::atlas_software_max_height, 90},
        {"OV_ATLAS_SOFTWARE_MAX_HEIGHT", "1081", &StartupSwitches::atlas_software_max_height, 1080},
        {"OV_ATLAS_SOFTWARE_MAX_HEIGHT", "9999", &StartupSwitches::atlas_software_max_height, 2160},
        {"OV_GRID_IDLE_UNLOAD_GRACE_MS", "0", &StartupSwitches::grid_idle_unload_grace_ms, 0},
        {"OV_GRID_IDLE_UNLOAD_GRACE_MS", " 250\t", &StartupSwitches::grid_idle_unload_grace_ms, 250},
        {"OV_GRID_IDLE_UNLOAD_GRACE_MS", "500000", &StartupSwitches::grid_idle_unload_grace_ms, 120000},
        {"OV_GRID_IDLE_UNLOAD_GRACE_MS", "99999999999", &StartupSwitches::grid_idle_unload_grace_ms, 120000},
        {"OV_GRID_IDLE_UNLOAD_GRACE_MS", "abc", &StartupSwitches::grid_idle_unload_grace_ms, 8000},
        {"OV_GRID_IDLE_UNLOAD_GRACE_MS", "-5", &StartupSwitches::grid_idle_unload_grace_ms, 8000},
        {"OV_GRID_IDLE_UNLOAD_GRACE_MS", "", &StartupSwitches::grid_idle_unload_grace_ms, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        ::setenv(c.variable, c.value.c_str(), 1);
        EXPECT_EQ(engine::read_startup_switches().*c.member, c.expected);
        ::unsetenv(c.variable);
    }
}

// The copy lanes get the four limits as set; they parse them when made.
TEST_F(StartupSwitchesFromEnv, CopyLaneLimitsAreHandedOnAsSet) {
    EXPECT_EQ(engine::read_startup_switches().async_blit_limits, screen_assembly::AsyncBlitLimitSettings{});
    ScopedEnv::set("OV_ASYNC_BLIT_MAX_INFLIGHT", "8");
    ScopedEnv::set("OV_ASYNC_BLIT_MAX_INFLIGHT_SNAPSHOT", " 1 ");
    ScopedEnv::set("OV_ASYNC_BLIT_MAX_INFLIGHT_ATLAS", "x");
    ScopedEnv::set("OV_ASYNC_BLIT_MAX_INFLIGHT_STREAM", "30");
    const screen_assembly::AsyncBlitLimitSettings read = engine::read_startup_switches().async_blit_limits;
    EXPECT_EQ(read, (screen_assembly::AsyncBlitLimitSettings{"8", " 1 ", "x", "30"}));
    const screen_assembly::AsyncBlitLimits limits = screen_assembly::async_blit_limits_from(read);
    EXPECT_EQ(limits.base, 8u);
    EXPECT_EQ(limits.snapshot, 1u);
    EXPECT_EQ(limits.atlas, 4u);
    EXPECT_EQ(limits.stream, 24u);
}

TEST_F(StartupSwitchesFromEnv, PreviewScaleIsClampedAndNeverNaN) {
    struct Case {
        std::string value;
        float expected;
    };
    const std::vector<Case> cases{{"0.5", 0.5F}, {"0.01", 0.1F}, {"2", 1.0F}, {"nan", 1.0F}, {"", 1.0F}};
    for (const Case& c : cases) {
        ::setenv("OV_GRID_PVW_SCALE", c.value.c_str(), 1);
        EXPECT_EQ(engine::read_startup_switches().grid_pvw_scale, c.expected) << "'" << c.value << "'";
    }
}

TEST_F(StartupSwitchesFromEnv, SwitchesFollowTheirOwnRule) {
    struct Case {
        const char* variable;
        std::string value;
        bool StartupSwitches::*member;
        bool expected;
    };
    const std::vector<Case> cases{
        // On-set switches: only the on words count, even where the default is on.
        {"OV_ATLAS_ENCODER_PREFER_SOFTWARE", " YES ", &StartupSwitches::atlas_encoder_prefer_software, true},
        {"OV_ATLAS_ENCODER_PREFER_SOFTWARE", "2", &StartupSwitches::atlas_encoder_prefer_software, false},
        {"OV_H264_ATLAS_FORCE_KEYFRAME_EVERY_FRAME", "", &StartupSwitches::h264_atlas_force_keyframe_every_frame,
         false},
        {"OV_H264_ATLAS_FORCE_KEYFRAME_EVERY_FRAME", "enabled",
         &StartupSwitches::h264_atlas_force_keyframe_every_frame, false},
        // Off by default, still there for diagnosis.
        {"OV_H264_ATLAS_FORCE_KEYFRAME_EVERY_FRAME", "on", &StartupSwitches::h264_atlas_force_keyframe_every_frame,
         true},
        {"OV_H264_ATLAS_STALL_RECOVERY", "On", &StartupSwitches::h264_atlas_stall_recovery, true},
        {"ORVANE_DISPLAYLINK_MASTER_TIMING", "0", &StartupSwitches::displaylink_master_timing, false},
        {"ORVANE_DISPLAYLINK_MASTER_TIMING", "true", &StartupSwitches::displaylink_master_timing, true},
        // The one default-on switch that only the off words turn off.
        {"OV_MAIN_SCREEN_SOURCE_SNAPSHOTS_ON_DEMAND", "off", &StartupSwitches::main_screen_source_snapshots_on_demand,
         false},
        {"OV_MAIN_SCREEN_SOURCE_SNAPSHOTS_ON_DEMAND", "", &StartupSwitches::main_screen_source_snapshots_on_demand,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "='" + c.value + "'");
        ::setenv(c.variable, c.value.c_str(), 1);
        EXPECT_EQ(engine::read_startup_switches().*c.member, c.expected);
        ::unsetenv(c.variable);
    }
}

TEST(WebSwitchesFromEnv, AllowedListsAreSplitOnCommasAndTrimmed) {
    ScopedEnv env{"OV_WEB_ALLOWED_ORIGINS", "OV_WEB_ALLOWED_HOSTS"};
    ScopedEnv::set("OV_WEB_ALLOWED_ORIGINS", " http://127.0.0.1:5173 ,,http://localhost:5173,");
    ScopedEnv::set("OV_WEB_ALLOWED_HOSTS", "console.example:8080, ");
    const engine::WebSwitches web = engine::read_web_switches();
    EXPECT_EQ(web.allowed_origins, (std::vector<std::string>{"http://127.0.0.1:5173", "http://localhost:5173"}));
    EXPECT_EQ(web.allowed_hosts, (std::vector<std::string>{"console.example:8080"}));
}

TEST(LoggingSwitchesFromEnv, ValuesAreKeptAsSetForLoggingToJudge) {
    ScopedEnv env{"OV_LOG", "OV_ENGINE_LOG_FILE", "HOME"};
    EXPECT_EQ(engine::read_logging_switches().level, std::nullopt);
    ScopedEnv::set("OV_LOG", " Chatty ");
    ScopedEnv::set("OV_ENGINE_LOG_FILE", "");
    ScopedEnv::set("HOME", "/home/op");
    const common::LoggingSwitches logging = engine::read_logging_switches();
    EXPECT_EQ(logging.level, " Chatty ");
    EXPECT_EQ(logging.log_file, "");
    EXPECT_EQ(logging.home, "/home/op");
}

}  // namespace
