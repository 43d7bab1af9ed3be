#include "engine_state/telemetry_status.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "switcher/switcher.hpp"

namespace {

using compositor::LayerSource;
using switcher::BusType;

std::string where(const std::string& screen, const std::string& bus, const std::string& layer) {
    return screen + "/" + bus + "/" + layer;
}

// Which layers land in which status list, screen by screen, program first.
TEST(LayerStatusLists, ShaderComponentAndUserEffectLayersOfEveryScreenAndBus) {
    switcher::Switcher switcher;
    ASSERT_TRUE(switcher.create_screen("side").has_value());
    effects::UserShaderEffect glow;
    glow.id = "fx1";
    glow.shader_id = "glow";
    const auto add = [&](const char* screen, BusType bus, LayerSource source, bool with_effect) {
        const auto id = switcher.add_layer(screen, bus, std::move(source));
        ASSERT_TRUE(id.has_value());
        if (with_effect) switcher.get_layer(screen, bus, *id)->effects.user_effects = {glow};
    };
    add("main", BusType::pvw, LayerSource::Shader{"plasma", "i1", {}}, true);
    add("main", BusType::pgm, LayerSource::Touch{"scene.tox", {}}, false);
    add("main", BusType::pgm, LayerSource::Video{"clip"}, true);
    add("side", BusType::pgm, LayerSource::Solid{}, false);
    add("side", BusType::pvw, LayerSource::Shader{"bars", std::nullopt, {}}, false);

    const engine::LayerStatusLists lists = engine::layer_status_lists(switcher);
    std::vector<std::string> shaders, touches, effects;
    for (const auto& s : lists.shader) shaders.push_back(where(s.screen_id, s.bus, s.shader_id));
    for (const auto& t : lists.touch) touches.push_back(where(t.screen_id, t.bus, t.tox_id));
    for (const auto& e : lists.user_effects) effects.push_back(where(e.screen_id, e.bus, e.user_effects.at(0).id));
    std::sort(shaders.begin(), shaders.end());  // screens come in the switcher's own order
    EXPECT_EQ(shaders, (std::vector<std::string>{"main/pvw/plasma", "side/pvw/bars"}));
    EXPECT_EQ(touches, (std::vector<std::string>{"main/pgm/scene.tox"}));
    // A shader with user effects is in both lists; a video with them only here.
    std::sort(effects.begin(), effects.end());
    EXPECT_EQ(effects, (std::vector<std::string>{"main/pgm/fx1", "main/pvw/fx1"}));
    for (const auto& s : lists.shader) {
        if (s.shader_id == "bars") EXPECT_EQ(s.instance_id, std::nullopt);
        if (s.shader_id == "plasma") EXPECT_EQ(s.instance_id, "i1");
    }
}

TEST(VideoStatusRecord, CopiesTheCachedEntryWithItsSeekPoints) {
    engine::CachedVideoInfo info;
    info.duration_seconds = 12.0;
    info.position_seconds = 3.5;
    info.playing = true;
    info.play_direction = -1;
    info.playback_mode = "once";
    info.seek_in = 1.0;
    const ipc::VideoStatusInfo record = engine::video_status_record("clip", info);
    EXPECT_EQ(record, (ipc::VideoStatusInfo{"clip", 3.5, 12.0, true, -1, "once", 1.0, std::nullopt}));
}

}  // namespace
