#include "webserver/preview_stream.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine_state/engine_state.hpp"
#include "web_fixture.hpp"

namespace {

using webserver::StreamSize;

struct SizeCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    StreamSize expected;
};

class CompositionSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CompositionSize, FollowsTheHeightTiers) {
    EXPECT_EQ(webserver::preview_stream_size_for_composition(GetParam().width, GetParam().height), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Compositions, CompositionSize,
                         ::testing::Values(SizeCase{"FullHd", 1920, 1080, {960, 540}},
                                           SizeCase{"Hd", 1280, 720, {640, 360}},
                                           SizeCase{"FourByThree", 1024, 768, {480, 360}},
                                           SizeCase{"Uhd", 3840, 2160, {1280, 720}},
                                           SizeCase{"DciFourK", 4096, 2160, {1280, 674}},
                                           SizeCase{"EightK", 7680, 4320, {1280, 720}},
                                           SizeCase{"Portrait", 1080, 1920, {304, 540}},
                                           SizeCase{"NoWidth", 0, 1080, {640, 360}},
                                           SizeCase{"ExactlyOneThousand", 1000, 1000, {540, 540}},
                                           SizeCase{"VeryWide", 10000, 100, {1280, 12}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoundsCase {
    const char* name;
    std::uint32_t source_width, source_height, bound_width, bound_height;
    StreamSize expected;
};

class BoundsSize : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BoundsSize, FitsWithoutEnlarging) {
    const auto& p = GetParam();
    EXPECT_EQ(webserver::preview_stream_size_for_bounds(p.source_width, p.source_height, p.bound_width, p.bound_height),
              p.expected);
}

INSTANTIATE_TEST_SUITE_P(Bounds, BoundsSize,
                         ::testing::Values(BoundsCase{"IntoSquare", 1920, 1080, 500, 500, {500, 280}},
                                           BoundsCase{"PortraitIntoHd", 1080, 1920, 1280, 720, {404, 720}},
                                           BoundsCase{"NeverEnlarged", 1920, 1080, 4000, 4000, {1920, 1080}},
                                           BoundsCase{"TinyRaisedToMinimum", 100, 50, 1280, 720, {160, 90}},
                                           BoundsCase{"EmptySource", 0, 0, 1000, 1000, {1000, 1000}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewStream, NormalisesRequestedCanvases) {
    EXPECT_EQ(webserver::normalize_preview_stream_size(161, 91), (StreamSize{160, 90}));
    EXPECT_EQ(webserver::normalize_preview_stream_size(0, 0), (StreamSize{160, 90}));
    EXPECT_EQ(webserver::normalize_preview_stream_size(5000, 5000), (StreamSize{1920, 1080}));
}

TEST(PreviewStream, InternalPreviewScreensUseTheirCanvasLimit) {
    auto state = web_test::make_state();
    EXPECT_EQ(webserver::preview_stream_size_for_screen(state->previews, "__grid_preview_a", 1920, 1080), (StreamSize{1280, 720}));
    state->previews.h264_canvas_limits.write()->emplace("__grid_preview_a", StreamSize{500, 500});
    EXPECT_EQ(webserver::preview_stream_size_for_screen(state->previews, "__grid_preview_a", 1920, 1080), (StreamSize{500, 280}));
    // A capital letter makes it an ordinary screen, sized by the composition rule.
    EXPECT_EQ(webserver::preview_stream_size_for_screen(state->previews, "__Timeline_preview_a", 1920, 1080),
              (StreamSize{960, 540}));
}

TEST(PreviewStream, CodecFallsBackToH264UntilTheEncoderKnowsItsSps) {
    auto state = web_test::make_state();
    state->previews.h264_screen_codecs.write()->erase("side");
    EXPECT_TRUE(webserver::preview_stream_codec_for_screen(state->previews, "side").starts_with("avc1."));
    (*state->previews.h264_screen_codecs.write())["side"] = "avc1.42C01F";
    EXPECT_EQ(webserver::preview_stream_codec_for_screen(state->previews, "side"), "avc1.42C01F");
}

TEST(PreviewStream, FrameRateIsRoundedIntoOneToThirty) {
    auto state = web_test::make_state();
    const std::pair<double, std::uint32_t> cases[] = {{29.97, 30},
                                                      {60.0, 30},
                                                      {0.0, 1},
                                                      {-5.0, 1},
                                                      {std::nan(""), 1},
                                                      {std::numeric_limits<double>::infinity(), 30},
                                                      {24.4, 24}};
    for (const auto& [rate, expected] : cases) {
        *state->compositions.composition_fps.write() = rate;
        EXPECT_EQ(webserver::preview_stream_framerate_for_state(state->compositions), expected) << rate;
    }
}

TEST(PreviewStream, MultiviewerScreensHaveNoPreviewBus) {
    EXPECT_TRUE(webserver::is_disallowed_multiviewer_bus(" Multiviewer ", " PVW "));
    EXPECT_FALSE(webserver::is_disallowed_multiviewer_bus("main", "pvw"));
    EXPECT_FALSE(webserver::is_disallowed_multiviewer_bus("multiviewer", "pgm"));
}

}  // namespace
