// Rules that need no GPU: copy-lane limits, the multiviewer rate, snapshot
// sizes and refresh spacing, composition profiles, PNG writing and the media
// predicates of the layer-list builder.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "state_fixture.hpp"
#include "screen_assembly/async_blit.hpp"
#include "screen_assembly/composition_profiles.hpp"
#include "screen_assembly/main_render_pass.hpp"
#include "screen_assembly/multiviewer_overlay.hpp"
#include "screen_assembly/screen_layers.hpp"
#include "screen_assembly/screen_source_snapshots.hpp"
#include "screen_assembly/texture_readback.hpp"

namespace screen_assembly {
namespace {

using namespace std::chrono_literals;

TEST(AsyncBlitLimits, FromEnvironmentValues) {
    struct Case {
        AsyncBlitLimitSettings settings;
        AsyncBlitLimits expected;
    };
    const std::vector<Case> cases{
        {{}, {6, 6, 3, 3}},
        {{" 8 ", {}, {}, {}}, {8, 8, 4, 4}},
        {{"abc", {}, {}, {}}, {6, 6, 3, 3}},
        {{"0", {}, {}, {}}, {1, 1, 2, 2}},
        {{"100", {}, {}, {}}, {24, 24, 12, 12}},
        {{"1", {}, {}, {}}, {1, 1, 2, 2}},
        {{{}, {}, "0", {}}, {6, 6, 1, 3}},
        {{"4", "30", "x", "5"}, {4, 24, 2, 5}},
        {{"-3", {}, {}, {}}, {6, 6, 3, 3}},
    };
    for (const auto& c : cases) {
        const AsyncBlitLimits limits = async_blit_limits_from(c.settings);
        EXPECT_EQ(limits.base, c.expected.base) << c.settings.base.value_or("unset");
        EXPECT_EQ(limits.snapshot, c.expected.snapshot) << c.settings.base.value_or("unset");
        EXPECT_EQ(limits.atlas, c.expected.atlas) << c.settings.base.value_or("unset");
        EXPECT_EQ(limits.stream, c.expected.stream) << c.settings.base.value_or("unset");
    }
    EXPECT_EQ(async_blit_lane_tag(AsyncBlitLane::Snapshot), "snapshot");
    EXPECT_EQ(async_blit_lane_tag(AsyncBlitLane::Atlas), "atlas");
    EXPECT_EQ(async_blit_lane_tag(AsyncBlitLane::Stream), "stream");
}

TEST(MultiviewerRate, TargetAndCap) {
    const auto parse = [](const char* text) { return parse_multiviewer_fps_setting(std::string(text)); };
    EXPECT_EQ(parse("25"), 25.0);
    EXPECT_EQ(parse(" 500 "), 240.0);
    EXPECT_EQ(parse("0.2"), 1.0);
    EXPECT_EQ(parse("abc"), std::nullopt);
    EXPECT_EQ(parse("0"), std::nullopt);
    EXPECT_EQ(parse("-5"), std::nullopt);
    EXPECT_EQ(parse("inf"), std::nullopt);
    EXPECT_EQ(parse_multiviewer_fps_setting(std::nullopt), std::nullopt);

    EXPECT_EQ(multiviewer_render_target_fps_with(60, std::nullopt, std::nullopt), 60);
    EXPECT_EQ(multiviewer_render_target_fps_with(60, 25, std::nullopt), 25);
    EXPECT_EQ(multiviewer_render_target_fps_with(60, 240, std::nullopt), 60);
    EXPECT_EQ(multiviewer_render_target_fps_with(60, std::nullopt, 30), 30);
    EXPECT_EQ(multiviewer_render_target_fps_with(60, 50, 30), 50);
    EXPECT_EQ(multiviewer_render_target_fps_with(0.5, std::nullopt, std::nullopt), 1);
}

TEST(ScreenSourceSnapshots, FitWithin) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    const std::vector<std::pair<std::array<std::uint32_t, 4>, Size>> cases{
        {{3840, 2160, 1920, 1080}, {1920, 1080}}, {{1000, 1000, 2000, 500}, {500, 500}},
        {{800, 600, 1920, 1080}, {800, 600}},     {{0, 0, 0, 0}, {1, 1}},
        {{4096, 2160, 1920, 1080}, {1920, 1013}}, {{7680, 4320, 1920, 1080}, {1920, 1080}},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(fit_screen_source_size_within(in[0], in[1], in[2], in[3]), expected) << in[0] << "x" << in[1];
    }
    EXPECT_FALSE(is_large_screen_source(3840, 2160));
    EXPECT_TRUE(is_large_screen_source(4096, 2160));
    EXPECT_TRUE(is_large_screen_source(4097, 10));
    EXPECT_TRUE(is_large_screen_source(10, 2161));
}

TEST(ScreenSourceSnapshots, MultiviewerOnlyKeysRefreshAtTheInterval) {
    const ScreenIdSet multiviewer{"main:pgm"};
    ScreenIdSet other;
    LastRefreshTimes last;
    const SteadyInstant t0{};
    EXPECT_TRUE(should_refresh_mv_only_screen_source_snapshot("main:pgm", t0, 40ms, multiviewer, other, last));
    EXPECT_FALSE(should_refresh_mv_only_screen_source_snapshot("main:pgm", t0 + 10ms, 40ms, multiviewer, other, last));
    EXPECT_TRUE(should_refresh_mv_only_screen_source_snapshot("main:pgm", t0 + 45ms, 40ms, multiviewer, other, last));
    EXPECT_FALSE(should_refresh_mv_only_screen_source_snapshot("main:pgm", t0 - 5ms, 40ms, multiviewer, other, last));
    EXPECT_TRUE(should_refresh_mv_only_screen_source_snapshot("main:pgm", t0 + 46ms, 0ms, multiviewer, other, last));
    EXPECT_TRUE(should_refresh_mv_only_screen_source_snapshot("main:pgm", t0 + 46ms, 0ms, multiviewer, other, last));

    other.insert("main:pgm");  // a non-multiviewer reader appears
    EXPECT_TRUE(should_refresh_mv_only_screen_source_snapshot("main:pgm", t0 + 47ms, 40ms, multiviewer, other, last));
    EXPECT_TRUE(should_refresh_mv_only_screen_source_snapshot("main:pgm", t0 + 48ms, 40ms, multiviewer, other, last));
    EXPECT_FALSE(last.contains("main:pgm"));
}

TEST(MainRenderPass, PresentationErrorsAreSpacedFiveSeconds) {
    std::optional<SteadyInstant> last;
    const SteadyInstant t0{};
    EXPECT_TRUE(take_error_log_slot(last, t0, 5s));
    EXPECT_FALSE(take_error_log_slot(last, t0 + 1s, 5s));
    EXPECT_TRUE(take_error_log_slot(last, t0 + 5s, 5s));
    EXPECT_FALSE(take_error_log_slot(last, t0 + 9s, 5s));
}

TEST(CompositionProfiles, StoredProfilesTakeLimitsAndTheMainRate) {
    auto state = testing::make_engine_state();
    *state->compositions.composition_fps.write() = 60.0;
    const auto small = set_screen_composition_profile(state->compositions, "screen2", {200.0, 320, 200});
    EXPECT_EQ(small, (settings::CompositionSettings{60.0, 640, 360}));
    EXPECT_EQ(state->compositions.get_screen_composition_profile("screen2"), small);

    set_screen_composition_profile(state->compositions, "Main", {30.0, 1280, 720});
    EXPECT_EQ(*state->compositions.composition_size.read(), (std::pair<std::uint32_t, std::uint32_t>{1920, 1080}));

    const auto main = set_screen_composition_profile(state->compositions, "main", {30.0, 1280, 720});
    EXPECT_EQ(main, (settings::CompositionSettings{60.0, 1280, 720}));
    EXPECT_EQ(*state->compositions.composition_size.read(), (std::pair<std::uint32_t, std::uint32_t>{1280, 720}));
    EXPECT_EQ(state->compositions.get_screen_composition_profile("unknown"), (settings::CompositionSettings{60.0, 1280, 720}));

    *state->compositions.composition_fps.write() = 10.0;
    set_screen_composition_profile(state->compositions, "main", {60.0, 1920, 1080});
    EXPECT_EQ(*state->compositions.composition_fps.read(), 24.0);
}

// Decodes an 8-bit RGBA PNG into (width, height, rgba bytes).
std::tuple<std::uint32_t, std::uint32_t, std::vector<std::uint8_t>> decode_png(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    return {image.width, image.height, std::move(pixels)};
}

TEST(PngSnapshots, BytesAreWrittenAsRgba) {
    const auto path = std::filesystem::temp_directory_path() / ("orvane-png-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(save_bgra_bytes_to_png(2, 1, {10, 20, 30, 255, 1, 2, 3, 128}, path));
    const auto [width, height, rgba] = decode_png(path);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 1u);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{30, 20, 10, 255, 3, 2, 1, 128}));
    std::filesystem::remove(path);
}

TEST(PngSnapshots, RefusesBadInput) {
    const auto dir = std::filesystem::temp_directory_path();
    EXPECT_EQ(save_bgra_bytes_to_png(0, 720, {}, dir / "x.png").error(), "Cannot save empty texture");
    EXPECT_EQ(save_bgra_bytes_to_png(2, 2, std::vector<std::uint8_t>(15), dir / "x.png").error(),
              "Texture byte length mismatch (expected 16, got 15)");
    const auto missing = dir / "orvane-no-such-folder" / "x.png";
    const auto failed = save_bgra_bytes_to_png(1, 1, {0, 0, 0, 255}, missing);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Failed to save PNG '" + missing.string() + "': ")) << failed.error();
}

TEST(ScreenLayers, MediaPredicates) {
    EXPECT_TRUE(is_still_image_media_path("Poster.JPG"));
    EXPECT_TRUE(is_still_image_media_path("doc.pdf"));
    EXPECT_FALSE(is_still_image_media_path("clip.mov"));
    EXPECT_FALSE(is_still_image_media_path("image.jpg.mov"));
    EXPECT_TRUE(is_engine_managed_video_instance_id("__tlm_v_0123"));
    EXPECT_TRUE(is_engine_managed_video_instance_id("__grd_v_0123"));
    EXPECT_FALSE(is_engine_managed_video_instance_id("clip"));
    EXPECT_TRUE(should_skip_engine_managed_hidden_video_layer(compositor::source_kinds::Video{"__grd_v_1"}, 0.01f));
    EXPECT_FALSE(should_skip_engine_managed_hidden_video_layer(compositor::source_kinds::Video{"__grd_v_1"}, 0.5f));
    EXPECT_FALSE(should_skip_engine_managed_hidden_video_layer(compositor::source_kinds::Video{"clip"}, 0.0f));
}

}  // namespace
}  // namespace screen_assembly
