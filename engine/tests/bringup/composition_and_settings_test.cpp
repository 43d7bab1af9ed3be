// Composition sizes, the settings document and the system status through
// the running engine: what a client is answered, what the frame loop then
// draws, what lands in settings.json, and what a failed write leaves.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "running_engine.hpp"
#include "webserver/web_clients.hpp"

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using support::LineClient;

json composition_set(std::optional<std::string> screen_id, std::uint32_t width, std::uint32_t height,
                     std::optional<double> fps = std::nullopt) {
    json command = {{"cmd", "composition.set"}, {"width", width}, {"height", height}};
    if (screen_id) command["screen_id"] = *screen_id;
    if (fps) command["target_fps"] = *fps;
    return command;
}

json composition_of(LineClient& client, std::string_view screen_id, std::int64_t message_id) {
    return send_command(client, {{"cmd", "composition.get"}, {"screen_id", screen_id}}, message_id);
}

std::optional<json> settings_file(const fs::path& home) {
    json value = json::parse(read_text(settings::AppSettings::settings_file(home)), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<json> await_event(LineClient& client, std::string_view name) {
    return await_json(client, [&](const json& value) { return is_event(value, name); }, 10s);
}

TEST(CompositionCommands, SizesAndRatesOutOfRangeAreRefusedAndChangeNothing) {
    HeadlessEngine engine(small_composition(30.0, 640, 360));
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    LineClient client(engine.control_port);
    constexpr std::string_view kSize = "Invalid resolution. Must be 640-16384 x 360-16384";
    constexpr std::string_view kRate = "Invalid FPS. Must be 24-120";
    struct Refusal {
        json command;
        std::string_view message;
    };
    const Refusal cases[] = {
        {composition_set(std::nullopt, 639, 720), kSize},
        {composition_set("main", 16385, 720), kSize},
        {composition_set("main", 1280, 359), kSize},
        {composition_set("side", 1280, 16385, 60.0), kSize},
        {composition_set("main", 1280, 720, 23.99), kRate},
        {composition_set("side", 1280, 720, 120.01), kRate},
    };
    std::int64_t id = 1;
    for (const Refusal& c : cases) {
        const json reply = send_command(client, c.command, id++);
        EXPECT_EQ(reply.value("type", ""), "error") << c.command.dump();
        EXPECT_EQ(reply.value("message", ""), c.message) << c.command.dump();
    }
    EXPECT_EQ(composition_of(client, "main", 10),
              (json{{"type", "composition_info"}, {"width", 640}, {"height", 360}, {"screen_id", "main"},
                    {"message_id", 10}}));
    // A screen with no profile of its own reports the global size.
    EXPECT_EQ(composition_of(client, "side", 11).value("width", 0), 640);
}

TEST(CompositionCommands, MainAt3840By2160And50FpsRendersAtThatSizeAndIsSaved) {
    settings::AppSettings document = small_composition(30.0, 640, 360);
    document.switcher_screens = {"main", "side"};
    document.screen_compositions = {{"side", {30.0, 1024, 768}}};
    HeadlessEngine engine(document);
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    ASSERT_TRUE(await_program_surface_id(*engine.process).has_value());
    LineClient client(engine.control_port);
    json add = {{"cmd", "layer.add"},
                {"screen_id", "main"},
                {"bus", "pgm"},
                {"source", {{"type", "solid"}, {"color", {1.0, 0.0, 0.0, 1.0}}}}};
    ASSERT_EQ(send_command(client, add, 1).value("type", ""), "layer_added");
    const std::size_t surfaces_before = announced_surface_ids(*engine.process).size();

    const json reply = send_command(client, composition_set(std::nullopt, 3840, 2160, 50.0), 2);
    EXPECT_EQ(reply, (json{{"type", "ok"},
                           {"message", "Composition for 'main' set to 3840x2160 @ 50 fps (global updated)"},
                           {"message_id", 2}}));
    const auto changed = await_event(client, "composition_size_changed");
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(*changed, (json{{"event", "composition_size_changed"},
                              {"screen_id", "main"},
                              {"composition_width", 3840},
                              {"composition_height", 2160},
                              {"preview_width", 1280},
                              {"preview_height", 720}}));
    EXPECT_EQ(composition_of(client, "main", 3).value("width", 0), 3840);
    // The rate is global; another screen keeps its own size.
    const json side = composition_of(client, "side", 4);
    EXPECT_EQ(side.value("width", 0), 1024);
    EXPECT_EQ(side.value("height", 0), 768);

    std::optional<json> saved;
    support::wait_until(
        [&] {
            saved = settings_file(engine.home);
            return saved && saved->at("composition").value("width", 0) == 3840;
        },
        10s, 20ms);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->at("composition"), (json{{"target_fps", 50.0}, {"width", 3840}, {"height", 2160}}));
    EXPECT_EQ(saved->at("screen_compositions").at("side"), (json{{"target_fps", 50.0}, {"width", 1024}, {"height", 768}}));

    // The frame loop draws at the new size: the program surface it makes
    // for it (the first one made on a resize) shows the red layer.
    std::vector<std::uint32_t> ids;
    support::wait_until(
        [&] {
            ids = announced_surface_ids(*engine.process);
            return ids.size() >= surfaces_before + 2;
        },
        20s, 20ms);
    ASSERT_GE(ids.size(), surfaces_before + 2) << engine.process->out();
    const std::uint32_t program = ids[surfaces_before];
    auto reader = platform::surface::SurfaceReader::open(program);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->info().width, 3840u);
    EXPECT_EQ(reader->info().height, 2160u);
    std::optional<std::array<std::uint8_t, 4>> pixel;
    support::wait_until(
        [&] {
            pixel = surface_pixel(program, 0.9, 0.9);
            return pixel && (*pixel)[2] > 240 && (*pixel)[1] < 15 && (*pixel)[0] < 15;
        },
        20s, 50ms);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_GT((*pixel)[2], 240);
    EXPECT_LT((*pixel)[0], 15);
}

TEST(CompositionCommands, ScreenProfilesFollowTheMainSizeAndPreviewScreensKeepTheGlobalRate) {
    settings::AppSettings document = small_composition(30.0, 640, 360);
    document.switcher_screens = {"main", "side"};
    document.screen_compositions = {{"side", {30.0, 1024, 768}}};
    HeadlessEngine engine(document);
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    LineClient client(engine.control_port);

    // A square screen previews at its own size.
    EXPECT_EQ(send_command(client, composition_set("side", 1000, 1000), 1).value("message", ""),
              "Composition for 'side' set to 1000x1000 @ 30 fps");
    const auto square = await_event(client, "composition_size_changed");
    ASSERT_TRUE(square.has_value());
    EXPECT_EQ(square->value("preview_width", 0), 1000);
    EXPECT_EQ(square->value("preview_height", 0), 1000);

    // A rate from a timeline preview screen is not global.
    EXPECT_EQ(send_command(client, composition_set("__timeline_preview_show", 1280, 720, 60.0), 2).value("message", ""),
              "Composition for '__timeline_preview_show' set to 1280x720 @ 30 fps");
    EXPECT_EQ(composition_of(client, "__timeline_preview_show", 3).value("width", 0), 1280);

    // A screen set to the main size follows the main profile in the file;
    // the preview screen is never saved.
    EXPECT_EQ(send_command(client, composition_set("side", 640, 360, 24.0), 4).value("message", ""),
              "Composition for 'side' set to 640x360 @ 24 fps (global updated)");
    std::optional<json> saved;
    support::wait_until(
        [&] {
            saved = settings_file(engine.home);
            return saved && saved->at("composition").value("target_fps", 0.0) == 24.0;
        },
        10s, 20ms);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->at("screen_compositions"), json::object()) << saved->dump();

    // Nothing is captured yet, for any screen.
    EXPECT_EQ(send_command(client, {{"cmd", "snapshot.request"}, {"screen_id", "nowhere"}, {"bus", "pvw"}}, 5),
              (json{{"type", "snapshot"}, {"screen_id", "nowhere"}, {"bus", "pvw"}, {"data", ""}, {"message_id", 5}}));
}

json settings_of(LineClient& client, std::int64_t message_id) {
    const json reply = send_command(client, {{"cmd", "settings.get"}}, message_id);
    EXPECT_EQ(reply.value("type", ""), "settings_data") << reply.dump();
    return reply.value("settings", json::object());
}

std::vector<std::string> listed_screens(LineClient& client, std::int64_t message_id) {
    std::vector<std::string> ids;
    for (const json& screen : send_command(client, {{"cmd", "screens.list"}}, message_id).value("screens", json::array())) {
        ids.push_back(screen.value("id", ""));
    }
    return ids;
}

TEST(SettingsCommands, ASavedDocumentIsCleanedWrittenAndAppliedToTheRunningEngine) {
    HeadlessEngine engine(small_composition(30.0, 640, 360));
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    LineClient client(engine.control_port);
    json document = settings_of(client, 1);
    ASSERT_TRUE(document.contains("composition")) << document.dump();
    document["switcher_screens"] = {"A", "B", "main"};
    document["composition"] = {{"target_fps", 10.0}, {"width", 100}, {"height", 20000}};
    document["screen_compositions"] = {{"A", {{"target_fps", 60.0}, {"width", 1280}, {"height", 720}}},
                                       {"main", {{"target_fps", 60.0}, {"width", 800}, {"height", 600}}},
                                       {"ghost", {{"target_fps", 60.0}, {"width", 800}, {"height", 600}}},
                                       {"B", {{"target_fps", 60.0}, {"width", 640}, {"height", 16384}}}};
    document["screen_labels"] = {{"B", "  "}, {"ghost", "Ghost"}, {"A", "Left wall"}};
    document["audio_pipeline"]["latency_profile"] = " ";

    EXPECT_EQ(send_command(client, {{"cmd", "settings.save"}, {"settings", document}}, 2),
              (json{{"type", "ok"}, {"message", "Settings saved successfully"}, {"message_id", 2}}));

    const json held = settings_of(client, 3);
    EXPECT_EQ(held.at("switcher_screens"), (json{"main", "B", "A"}));
    EXPECT_EQ(held.at("composition"), (json{{"target_fps", 24.0}, {"width", 640}, {"height", 16384}}));
    // Only screens listed and not of the global size keep a profile, at the
    // global rate.
    EXPECT_EQ(held.at("screen_compositions"),
              (json{{"A", {{"target_fps", 24.0}, {"width", 1280}, {"height", 720}}}}));
    EXPECT_EQ(held.at("screen_labels"), (json{{"A", "Left wall"}, {"main", "LED"}}));
    EXPECT_EQ(held.at("audio_pipeline").value("latency_profile", ""), "low");

    // The listed screens exist now, with their compositions in place.
    const std::vector<std::string> screens = listed_screens(client, 4);
    EXPECT_NE(std::find(screens.begin(), screens.end(), "A"), screens.end());
    EXPECT_NE(std::find(screens.begin(), screens.end(), "B"), screens.end());
    EXPECT_EQ(composition_of(client, "A", 5).value("width", 0), 1280);
    EXPECT_EQ(composition_of(client, "main", 6).value("height", 0), 16384);

    const std::optional<json> saved = settings_file(engine.home);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->at("switcher_screens"), (json{"main", "B", "A"}));
    EXPECT_EQ(saved->at("composition").value("height", 0), 16384);
}

TEST(SettingsCommands, AFailedWriteLosesNothingAndTheArrayFormNeedsItsMember) {
    HeadlessEngine engine(small_composition(30.0, 640, 360));
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    LineClient client(engine.control_port);
    const json before = settings_of(client, 1);

    // The settings folder cannot be made: a file stands in its place.
    const fs::path folder = settings::AppSettings::settings_dir(engine.home);
    fs::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    json changed = before;
    changed["switcher_screens"] = {"main", "X"};
    changed["composition"]["width"] = 1280;
    const json refused = send_command(client, {{"cmd", "settings.save"}, {"settings", changed}}, 2);
    EXPECT_EQ(refused.value("type", ""), "error");
    EXPECT_TRUE(refused.value("message", "").starts_with("Failed to save settings: Failed to create settings directory: "))
        << refused.dump();

    EXPECT_EQ(settings_of(client, 3), before);
    const std::vector<std::string> screens = listed_screens(client, 4);
    EXPECT_EQ(std::find(screens.begin(), screens.end(), "X"), screens.end());
    EXPECT_EQ(composition_of(client, "main", 5).value("width", 0), 640);

    ASSERT_TRUE(client.send("[\"settings.get\"]\n"));
    const auto line = client.read_reply(10s);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(json::parse(*line),
              (json{{"type", "error"},
                    {"message", "Invalid command: invalid length 0, expected struct variant IpcCommand::SettingsGet with 1 element"}}));
}

// A client that sends a partial document (an older page, a form of one
// section) must not erase the outputs or a live multiviewer's layout.
TEST(SettingsCommands, OutputsAndLiveMultiviewersTheClientLeftOutAreKept) {
    settings::AppSettings document = small_composition(30.0, 640, 360);
    document.switcher_screens = {"main", "multiviewer"};
    settings::OutputConfig output;
    output.id = "stage";
    output.output_type = settings::OutputType::Display;
    output.device_id = "0";
    output.enabled = false;
    document.outputs = {settings::ScreenOutputSettings{"main", {output}}};
    HeadlessEngine engine(document);
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    LineClient client(engine.control_port);
    json add = {{"cmd", "layer.add"},
                {"screen_id", "multiviewer"},
                {"bus", "pgm"},
                {"source", {{"type", "solid"}, {"color", {0.0, 1.0, 0.0, 1.0}}}}};
    ASSERT_EQ(send_command(client, add, 1).value("layer_id", ""), "L1");

    json partial = settings_of(client, 2);
    partial["switcher_screens"] = {"main"};
    partial["outputs"] = json::array();
    partial["multiviewer_screens"] = {{"multiviewer", {{"pgm_layers", json::array()}}}};
    EXPECT_EQ(send_command(client, {{"cmd", "settings.save"}, {"settings", partial}}, 3).value("type", ""), "ok");

    const json held = settings_of(client, 4);
    EXPECT_EQ(held.at("switcher_screens"), (json{"main", "multiviewer"}));
    ASSERT_EQ(held.at("outputs").size(), 1u) << held.dump();
    EXPECT_EQ(held.at("outputs")[0].value("screen_id", ""), "main");
    const json layers = held.at("multiviewer_screens").at("multiviewer").at("pgm_layers");
    ASSERT_EQ(layers.size(), 1u) << held.dump();
    EXPECT_EQ(layers[0].value("id", ""), "L1");
    EXPECT_TRUE(support::wait_until(
        [&] {
            return engine.process->out().find("[Settings] Incoming settings payload had no outputs; preserving 1 "
                                              "existing output group(s) to avoid accidental reset") != std::string::npos;
        },
        5s, 20ms))
        << engine.process->out();
}

// The web server listens where OV_WEB_PORT says (a free port here, never
// the default 3000), and the status answer names that port. The outward
// address depends on the host, so only its form is checked.
TEST(SystemStatus, TheRunningEngineReportsThePortItListensOnAndWhereItRuns) {
    HeadlessEngine engine(small_composition(30.0, 640, 360));
    ASSERT_NE(engine.web_port, 3000);
    ASSERT_TRUE(await_connectable(engine.web_port, 20s));
    const std::string host = "127.0.0.1:" + std::to_string(engine.web_port);
    const std::string response = web_test::http_exchange(
        engine.web_port, "GET /api/system/status HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << response;
    EXPECT_NE(response.find("Content-Type: application/json"), std::string::npos) << response;
    const auto body_at = response.find("\r\n\r\n");
    ASSERT_NE(body_at, std::string::npos);
    const auto status = nlohmann::ordered_json::parse(response.substr(body_at + 4), nullptr, false);
    ASSERT_TRUE(status.is_object()) << response;

    std::vector<std::string> names;
    for (const auto& [name, value] : status.items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"address", "clock", "engine_name", "engine_version", "ip", "port",
                                               "success", "timestamp_ms"}));
    EXPECT_EQ(status.value("port", 0), engine.web_port);
    EXPECT_EQ(status.value("engine_name", ""), "veltrane-engine");
    EXPECT_EQ(status.value("engine_version", ""), "8.48");
    EXPECT_EQ(status.value("success", false), true);
    const std::string ip = status.value("ip", "");
    boost::system::error_code invalid;
    boost::asio::ip::make_address(ip, invalid);
    EXPECT_FALSE(invalid) << ip;
    const std::string port_text = std::to_string(engine.web_port);
    EXPECT_EQ(status.value("address", ""), ip.find(':') == std::string::npos ? ip + ":" + port_text
                                                                             : "[" + ip + "]:" + port_text);
    EXPECT_GT(status.value("timestamp_ms", std::uint64_t{0}), std::uint64_t{1'600'000'000'000});
}

}  // namespace
