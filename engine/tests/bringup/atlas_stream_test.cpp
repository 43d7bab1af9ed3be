#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../platform/codec/decode_support.hpp"
#include "../webserver/web_clients.hpp"
#include "engine_process.hpp"
#include "headless_engine.hpp"
#include "settings/app_settings.hpp"
#include "support/line_client.hpp"

// The multiview atlas as a browser receives it from the real engine: one
// stream over "/ws/h264" whose layout says where the program and preview of
// "main" sit, and whose pictures show what each bus shows.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

struct Colour {
    int r, g, b;
};

// A control command and its reply, other lines (events) skipped.
json command(support::LineClient& client, json body, int message_id) {
    body["message_id"] = message_id;
    EXPECT_TRUE(client.send(body.dump() + "\n"));
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        auto line = client.read_line(1s);
        if (!line) continue;
        json value = json::parse(*line, nullptr, false);
        if (value.is_object() && value.contains("type") && value.value("message_id", -1) == message_id) return value;
    }
    ADD_FAILURE() << "no reply to " << body.dump();
    return {};
}

json solid_layer(const std::string& bus, Colour colour) {
    return {{"cmd", "layer.add"},
            {"screen_id", "main"},
            {"bus", bus},
            {"source",
             {{"type", "solid"},
              {"color", {static_cast<double>(colour.r), static_cast<double>(colour.g), static_cast<double>(colour.b), 1.0}}}}};
}

// The decoded colour is near the bus's solid colour: its one full channel
// high, the others low (the encoder's colour conversion moves them a little).
bool shows(const codec_test::Rgb& seen, Colour expected) {
    const int channels[] = {seen.r, seen.g, seen.b};
    const int wanted[] = {expected.r, expected.g, expected.b};
    for (int i = 0; i < 3; ++i) {
        if (wanted[i] != 0 ? channels[i] < 200 : channels[i] > 50) return false;
    }
    return true;
}

TEST(AtlasStream, BrowserSeesProgramAndPreviewOfMainInTheirTiles) {
    TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    settings::AppSettings document;
    document.composition = {30.0, 640, 360};
    document.screen_compositions.clear();
    ASSERT_TRUE(document.save(home, settings::SettingsLog::standard()).has_value());
    const std::uint16_t control_port = free_loopback_port();
    const std::uint16_t web_port = free_loopback_port();
    // The software cap halves the 2560x720 atlas of two 1280x720 cells,
    // which keeps the encoder light and the layout scaled.
    EngineProcess engine(dir.path(), {"--socket=127.0.0.1:" + std::to_string(control_port)},
                         {{"HOME", home.string()},
                          {"DISPLAY", std::nullopt},
                          {"ORVANE_DISPLAYLINK_MASTER_TIMING", "0"},
                          {"OV_WEB_HOST", "127.0.0.1"},
                          {"OV_WEB_PORT", std::to_string(web_port)},
                          {"OV_ATLAS_ENCODER_PREFER_SOFTWARE", "1"}});
    ASSERT_TRUE(await_connectable(control_port, 20s));
    ASSERT_TRUE(await_connectable(web_port, 20s));

    constexpr Colour kRed{1, 0, 0};
    constexpr Colour kBlue{0, 0, 1};
    support::LineClient control(control_port);
    EXPECT_EQ(command(control, solid_layer("pgm", kRed), 1).value("type", ""), "layer_added");
    EXPECT_EQ(command(control, solid_layer("pvw", kBlue), 2).value("type", ""), "layer_added");

    web_test::WsClient browser;
    ASSERT_TRUE(browser.connect(web_port, "/ws/h264"));
    ASSERT_TRUE(browser.read().has_value());  // greeting
    ASSERT_TRUE(browser.send_text(R"({"cmd":"start_h264_atlas_stream","buses":["atlas"]})"));
    const auto started = browser.read();
    ASSERT_TRUE(started && started->text);
    EXPECT_EQ(json::parse(started->payload).value("type", ""), "stream_started");

    std::optional<json> layout;
    std::optional<codec_test::DecodedPicture> picture;
    // One decoder for the whole stream, as the browser keeps one: after the
    // first key frame, delta frames decode on top of the pictures before them.
    codec_test::Decoder decoder(AV_CODEC_ID_H264);
    ASSERT_TRUE(decoder.ok());
    bool first_packet = true;
    bool both_seen = false;
    codec_test::Rgb last_program;
    codec_test::Rgb last_preview;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!both_seen && std::chrono::steady_clock::now() < until) {
        const auto message = browser.read(5s);
        ASSERT_TRUE(message.has_value()) << "the atlas stream went quiet";
        if (message->text) {
            json value = json::parse(message->payload);
            if (value.value("type", "") == "atlas_config") layout = value["atlas"];
            continue;
        }
        ASSERT_TRUE(layout.has_value()) << "a picture came before its layout";
        ASSERT_GE(message->payload.size(), 11u);
        EXPECT_EQ(static_cast<std::uint8_t>(message->payload[0]), 2) << "atlas bus byte";
        // A new viewer's first picture decodes on its own.
        if (first_packet) EXPECT_EQ(static_cast<std::uint8_t>(message->payload[1]), 1) << "key frame flag";
        first_packet = false;
        const auto pictures =
            decoder.decode_in_order(std::vector<std::uint8_t>(message->payload.begin() + 10, message->payload.end()));
        if (pictures.empty()) continue;
        picture = pictures.back();
        const auto& tiles = (*layout)["tiles"];
        if (tiles.size() != 2) continue;
        const auto centre = [&](const json& tile) {
            return picture->at(tile["x"].get<int>() + tile["width"].get<int>() / 2,
                               tile["y"].get<int>() + tile["height"].get<int>() / 2);
        };
        last_program = centre(tiles[0]);
        last_preview = centre(tiles[1]);
        both_seen = shows(last_program, kRed) && shows(last_preview, kBlue);
    }
    ASSERT_TRUE(layout.has_value());
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(both_seen) << "program red and preview blue never appeared in their tiles; last seen program rgb("
                           << last_program.r << "," << last_program.g << "," << last_program.b << "), preview rgb("
                           << last_preview.r << "," << last_preview.g << "," << last_preview.b << ")";

    // Key frames come on the interval or on request, not on every frame: the
    // stream goes on in delta frames that still decode to the same picture.
    int deltas = 0;
    for (int read = 0; read < 12 && deltas < 3; ++read) {
        const auto message = browser.read(5s);
        ASSERT_TRUE(message.has_value()) << "the atlas stream went quiet";
        if (message->text || message->payload.size() < 11) continue;
        if (message->payload[1] == 0) ++deltas;
        const auto pictures =
            decoder.decode_in_order(std::vector<std::uint8_t>(message->payload.begin() + 10, message->payload.end()));
        if (!pictures.empty()) picture = pictures.back();
    }
    EXPECT_GE(deltas, 3) << "the atlas still sends key frames only";
    if (const auto& tiles = (*layout)["tiles"]; tiles.size() == 2) {
        const auto centre = [&](const json& tile) {
            return picture->at(tile["x"].get<int>() + tile["width"].get<int>() / 2,
                               tile["y"].get<int>() + tile["height"].get<int>() / 2);
        };
        EXPECT_TRUE(shows(centre(tiles[0]), kRed)) << "program tile after the delta frames";
        EXPECT_TRUE(shows(centre(tiles[1]), kBlue)) << "preview tile after the delta frames";
    }

    // main's program then preview, each a 640x360 half of the capped 1280x360 atlas.
    EXPECT_EQ((*layout)["width"], 1280);
    EXPECT_EQ((*layout)["height"], 360);
    EXPECT_EQ(picture->width, 1280);
    EXPECT_EQ(picture->height, 360);
    EXPECT_EQ((*layout)["framerate"], 30);
    EXPECT_TRUE((*layout)["codec"].get<std::string>().starts_with("avc1."));
    const json expected_tiles = json::parse(R"([
        {"screen_id":"main","bus":"pgm","x":0,"y":0,"width":640,"height":360,
         "composition_width":640,"composition_height":360},
        {"screen_id":"main","bus":"pvw","x":640,"y":0,"width":640,"height":360,
         "composition_width":640,"composition_height":360}])");
    EXPECT_EQ((*layout)["tiles"], expected_tiles);

    browser.close();
    engine.send(SIGTERM);
    EXPECT_EQ(engine.wait_exit(10s), 0);
    // The cap is announced once, not on every tick.
    EXPECT_EQ(count_occurrences(engine.out(), "[H264 Atlas] Software mode downscale: 2560x720 -> 1280x360"), 1u);
}

}  // namespace

namespace {

// The atlas announces the preview rate ("framerate" 30) and is encoded at
// it, however fast the loop runs: at a 60 fps composition a browser would
// otherwise cost twice the drawing and encoding it asked for. The rate is
// read from the packets' own presentation times; a loaded machine only
// spaces them further, so it cannot fail this.
TEST(AtlasStream, AFastLoopEncodesTheAtlasAtTheRateItAnnounces) {
    HeadlessEngine engine(small_composition(60.0, 640, 360));
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    ASSERT_TRUE(await_connectable(engine.web_port, 20s));
    web_test::WsClient browser;
    ASSERT_TRUE(browser.connect(engine.web_port, "/ws/h264"));
    ASSERT_TRUE(browser.read().has_value());  // greeting
    ASSERT_TRUE(browser.send_text(R"({"cmd":"start_h264_atlas_stream","buses":["atlas"]})"));

    std::optional<int> framerate;
    std::vector<std::uint64_t> times;
    while (times.size() < 60) {
        const auto message = browser.read(10s);
        ASSERT_TRUE(message.has_value()) << "the atlas stream went quiet";
        if (message->text) {
            const json value = json::parse(message->payload, nullptr, false);
            if (value.value("type", "") == "atlas_config") framerate = value["atlas"].value("framerate", 0);
            continue;
        }
        ASSERT_GE(message->payload.size(), 11u);
        std::uint64_t pts = 0;
        for (int i = 2; i < 10; ++i) pts = (pts << 8) | static_cast<std::uint8_t>(message->payload[i]);
        times.push_back(pts);
    }
    ASSERT_EQ(framerate, 30);
    const double seconds = static_cast<double>(times.back() - times.front()) / 1e6;
    ASSERT_GT(seconds, 0.0);
    const double rate = static_cast<double>(times.size() - 1) / seconds;
    // One frame of slack: the schedule keeps its cadence after a late tick.
    EXPECT_LE(rate, 30.0 * 60.0 / 59.0) << "atlas frames came at " << rate << " per second";
    browser.close();
    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

}  // namespace
