#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/broadcast.hpp"
#include "frame_loop/atlas_preview_stream.hpp"
#include "engine_state/engine_state.hpp"
#include "settings/app_settings.hpp"

// What the atlas stage hands the browser besides pictures, and what a tick
// takes from the engine state before the preview stages run.

namespace {

std::unique_ptr<engine::EngineState> make_state() {
    return engine::EngineState::create_from_settings(
        settings::AppSettings{}, engine::Capabilities{},
        common::Broadcast<engine::PreviewFrame>(engine::kPreviewChannelCapacity), nullptr, nullptr,
        std::nullopt);
}

TEST(AtlasPreviewStream, BitRateGrowsWithTheAtlas) {
    struct Case {
        std::uint32_t width, height, bitrate;
    };
    const Case cases[] = {
        {640, 360, 42'000'000},      // the 7 Mbit/s base beats twice the 1.8 Mbit/s preview rate
        {1280, 720, 48'000'000},     // twice the 4 Mbit/s preview rate beats the base
        {1920, 1080, 60'000'000},    // 2,073,600 pixels: base 10 Mbit/s
        {2560, 1440, 78'000'000},    // 3,686,400 pixels: base 13 Mbit/s
        {2560, 2250, 96'000'000},    // 5,760,000 pixels: base 16 Mbit/s
        {3840, 2160, 120'000'000},   // 8,294,400 pixels: base 20 Mbit/s
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::preview_h264_atlas_bitrate(c.width, c.height), c.bitrate) << c.width << "x" << c.height;
    }
}

TEST(AtlasPreviewStream, LayoutNamesEveryTileUnderTheAtlas) {
    const std::vector<screen_assembly::AtlasConfigTile> tiles = {
        {"main", "pgm", 0, 0, 1280, 720, 1920, 1080},
        {"main", "pvw", 1280, 0, 1280, 720, 1920, 1080},
        {"screen2", "pgm", 160, 720, 960, 720, 1024, 768},
    };
    const json::Value layout = engine::atlas_layout_json("avc1.64001f", 2560, 1440, 30, tiles);
    const auto expected = nlohmann::json::parse(R"({
        "type": "atlas_config",
        "atlas": {
            "codec": "avc1.64001f", "width": 2560, "height": 1440, "framerate": 30,
            "tiles": [
                {"screen_id": "main", "bus": "pgm", "x": 0, "y": 0, "width": 1280, "height": 720,
                 "composition_width": 1920, "composition_height": 1080},
                {"screen_id": "main", "bus": "pvw", "x": 1280, "y": 0, "width": 1280, "height": 720,
                 "composition_width": 1920, "composition_height": 1080},
                {"screen_id": "screen2", "bus": "pgm", "x": 160, "y": 720, "width": 960, "height": 720,
                 "composition_width": 1024, "composition_height": 768}
            ]
        }
    })");
    EXPECT_EQ(layout.get(), expected);
}

TEST(AtlasPreviewStream, ALayoutIsSentOnceUntilATileMoves) {
    std::vector<screen_assembly::AtlasConfigTile> tiles = {
        {"main", "pgm", 0, 0, 1280, 720, 1920, 1080},
        {"main", "pvw", 1280, 0, 1280, 720, 1920, 1080},
    };
    std::optional<json::Value> last_sent;
    std::vector<bool> sent;
    const auto tick = [&] {
        json::Value layout = engine::atlas_layout_json("avc1.64001f", 2560, 720, 30, tiles);
        const bool changed = engine::atlas_config_changed(last_sent, layout);
        if (changed) last_sent = std::move(layout);
        sent.push_back(changed);
    };
    tick();  // nothing sent yet
    tick();  // the same layout
    tiles[1].x = 1290;
    tick();  // one tile moved
    tiles[1].source_width = 3840;
    tick();  // the composition behind a tile changed size
    tick();
    EXPECT_EQ(sent, (std::vector<bool>{true, false, true, true, false}));
}

TEST(AtlasPreviewStream, TickTakesTheKeyFrameRequestOnlyWhileSomeoneWatches) {
    auto state = make_state();
    *state->compositions.composition_fps.write() = 59.94;
    state->previews.atlas_keyframe_requested.store(true);

    engine::PreviewTick idle = engine::prepare_preview_tick(*state);
    EXPECT_FALSE(idle.encode_previews);
    EXPECT_FALSE(idle.atlas_active);
    EXPECT_FALSE(idle.atlas_keyframe_due);
    EXPECT_TRUE(state->previews.atlas_keyframe_requested.load()) << "kept for the first watched tick";

    state->previews.atlas_subscribers.store(1);
    engine::PreviewTick watched = engine::prepare_preview_tick(*state);
    EXPECT_TRUE(watched.encode_previews);
    EXPECT_TRUE(watched.atlas_active);
    EXPECT_TRUE(watched.atlas_keyframe_due);
    EXPECT_EQ(watched.preview_fps, 30u);
    EXPECT_FALSE(state->previews.atlas_keyframe_requested.load());
    EXPECT_FALSE(engine::prepare_preview_tick(*state).atlas_keyframe_due) << "taken once";

    // A screen stream alone encodes previews but does not make the atlas.
    state->previews.atlas_subscribers.store(0);
    state->previews.h264_subscribers.store(1);
    const engine::PreviewTick screens_only = engine::prepare_preview_tick(*state);
    EXPECT_TRUE(screens_only.encode_previews);
    EXPECT_FALSE(screens_only.atlas_active);
}

}  // namespace
