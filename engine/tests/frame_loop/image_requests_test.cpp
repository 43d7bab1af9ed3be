#include <gtest/gtest.h>

#include <filesystem>

#include "engine_state/engine_state.hpp"
#include "frame_loop/image_requests.hpp"
#include "frame_loop/loop_media.hpp"
#include "frame_loop/video_requests.hpp"
#include "loop_fixture.hpp"
#include "platform/image/image.hpp"
#include "support/process_probe.hpp"

// Image loads as the frame loop applies them, from the image queue and from
// the video queue (a picture loaded as a clip), on the real renderer.

namespace {

namespace fs = std::filesystem;
using engine_testing::make_state;
using engine_testing::shared_renderer;

class ImageRequestsTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("orvane-image-requests-" + std::to_string(::getpid()));
    std::unique_ptr<engine::EngineState> state = make_state();

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path png(const std::string& name, std::uint32_t w, std::uint32_t h) {
        const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 200);
        const fs::path path = folder / name;
        EXPECT_TRUE(platform::image::write_png_file(path, {w, h, pixels}).has_value());
        return path;
    }
    static engine::ImageRequest image(engine::ImageRequest::Kind kind, std::string id, std::string path = {}) {
        return {kind, std::move(id), std::move(path)};
    }
};

TEST_F(ImageRequestsTest, TheBatchIsAppliedInOrderAndEachOutcomeLogged) {
    LogCapture log;
    auto& renderer = shared_renderer();
    const std::uint32_t too_wide = metal_engine::render_state(renderer).max_image_side_px + 1;
    const fs::path small = png("small.png", 4, 2);
    const fs::path wide = png("wide.png", too_wide, 1);
    using Kind = engine::ImageRequest::Kind;
    state->requests.image_requests.push(image(Kind::load, "logo", small.string()));
    state->requests.image_requests.push(image(Kind::load, "wide", wide.string()));
    state->requests.image_requests.push(image(Kind::unload, "logo"));
    engine::apply_image_requests(*state, renderer, std::chrono::steady_clock::now());

    EXPECT_TRUE(state->requests.image_requests.take_all().empty());
    EXPECT_EQ(renderer.image_request_generation("logo"), std::nullopt) << "unloaded after its load";
    EXPECT_EQ(renderer.get_media_dimensions("wide"), std::nullopt);
    const std::string text = log.text();
    const std::vector<std::string> lines = {
        "[Image] Queueing image decode: logo from path: " + small.string(),
        "[Image] ✅ Decode queued: logo",
        "[Image] Queueing image decode: wide from path: " + wide.string(),
        "[Image] ❌ ERROR: Failed to load image wide: Failed to load image '" + wide.string() + "': the picture is " +
            std::to_string(too_wide) + "x1, larger than the largest texture (" + std::to_string(too_wide - 1) + ")",
        "[Image] Unloading image: logo",
    };
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found + line.size();
    }
}

TEST_F(ImageRequestsTest, APictureLoadedAsAClipInTheLateDrainCachesItsHeaderSize) {
    LogCapture log;
    metal_engine::video::DecoderThreads decoder_threads;
    engine::LoopMedia media{metal_engine::video::default_video_decoder_factory(nullptr, decoder_threads), std::nullopt,
                            shared_renderer()};
    engine::VideoRequestStage stage{media, nullptr, &shared_renderer()};
    const fs::path still = png("still.png", 6, 4);
    engine::VideoRequest load;
    load.kind = engine::VideoRequest::Kind::load;
    load.video_id = "still";
    load.path = still.string();
    state->requests.video_requests.push(load);
    stage.late_drain(*state, shared_renderer().start_instant());

    const auto cache = state->media.video_info_cache.read();
    ASSERT_TRUE(cache->contains("still"));
    EXPECT_EQ(cache->at("still").width_px, 6u);
    EXPECT_EQ(cache->at("still").height_px, 4u);
    EXPECT_EQ(cache->at("still").playback_mode, "loop");
    const std::string text = log.text();
    EXPECT_NE(text.find("[macOS] Queueing image decode: still from " + still.string()), std::string::npos) << text;
    EXPECT_NE(text.find("[macOS] Image decode queued: still"), std::string::npos) << text;
    EXPECT_NE(text.find("[macOS] Image info cached: 6x4"), std::string::npos) << text;
    shared_renderer().unload_image("still");
}

}  // namespace
