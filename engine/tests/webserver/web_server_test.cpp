// The web server through its real listener, inside this process: HTTP
// answers, who may reach them (origins and Host names), the command socket against a stand-in dispatcher, and the H.264
// socket fed with frames from the real encoder and decoded with libavcodec.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "../platform/codec/decode_support.hpp"
#include "engine_state/engine_state.hpp"
#include "support/scoped_env.hpp"
#include "support/wait_until.hpp"
#include "app/server_tasks.hpp"
#include "app/task_runtime.hpp"
#include "ipc/protocol/command.hpp"
#include "platform/codec/video_encoder.hpp"
#include "web_clients.hpp"
#include "web_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using web_test::WsClient;

constexpr auto kDeadline = 10s;

// Stands in for the dispatcher: "switcher.cut" answers ok and announces both
// buses of its screen, as the real one does after a cut.
ipc::IpcResponse cut_dispatch(const ipc::IpcCommand& command, engine::EngineState& state,
                              std::optional<std::uint32_t> id) {
    if (ipc::command_name(command) == "switcher.cut") {
        state.status.event_tx.send(ipc::IpcEvent{ipc::BusLayersChangedEvent{"main", "pgm"}});
        state.status.event_tx.send(ipc::IpcEvent{ipc::BusLayersChangedEvent{"main", "pvw"}});
        return ipc::OkResponse{"cut", id};
    }
    return ipc::ErrorResponse{"not here", id};
}

engine::WebSwitches loopback_web_switches() {
    engine::WebSwitches switches;
    switches.bind_address = "127.0.0.1:0";
    return switches;
}

class WebServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.start().has_value());
        status = engine::spawn_web_server_task(runtime, loopback_web_switches(), state, cut_dispatch);
        ASSERT_EQ(status->wait_until_settled(kDeadline), engine::ServerTaskStatus::Phase::listening);
        port = *status->bound_port();
    }
    void TearDown() override { runtime.stop(); }

    std::string get(std::string_view path, std::string_view method = "GET", std::string_view extra = {}) {
        return send(method, path, authority("127.0.0.1"), extra);
    }

    // One request under the given Host ("" sends none).
    std::string send(std::string_view method, std::string_view path, std::string_view host,
                     std::string_view extra = {}) const {
        std::string request(method);
        request += ' ';
        request += path;
        request += " HTTP/1.1\r\n";
        if (!host.empty()) {
            request += "Host: ";
            request += host;
            request += "\r\n";
        }
        // An upgrade names its own Connection.
        if (extra.find("Connection:") == std::string_view::npos) {
            request += "Connection: close\r\n";
        }
        request += extra;
        request += "\r\n";
        return web_test::http_exchange(port, request);
    }

    // "http://<name>:<this server's port>", as a page served here names itself.
    std::string page(std::string_view name) const { return "http://" + std::string(name) + ":" + std::to_string(port); }
    std::string authority(std::string_view name) const { return std::string(name) + ":" + std::to_string(port); }

    engine::TaskRuntime runtime{2, "test-web"};
    std::shared_ptr<engine::EngineState> state = web_test::make_state();
    std::shared_ptr<engine::ServerTaskStatus> status;
    std::uint16_t port = 0;
};

bool has_line(const std::string& response, std::string_view line) {
    std::string wanted(line);
    wanted += "\r\n";
    return response.find(wanted) != std::string::npos;
}

TEST_F(WebServer, ServesTheEntryPageWithoutCaching) {
    const std::string response = get("/");
    EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << response;
    EXPECT_TRUE(has_line(response, "Content-Type: text/html"));
    EXPECT_TRUE(has_line(response, "Cache-Control: no-cache, no-store, must-revalidate"));
    EXPECT_TRUE(has_line(response, "Pragma: no-cache"));
    EXPECT_TRUE(has_line(response, "Expires: 0"));
    // A request with no Origin is no page's: nothing to permit, nothing wild.
    EXPECT_EQ(response.find("Access-Control-Allow-Origin"), std::string::npos) << response;
    EXPECT_TRUE(has_line(response, "Vary: origin"));
    EXPECT_NE(response.find("<!DOCTYPE html>"), std::string::npos);
}

TEST_F(WebServer, AnswersWhatNoFileOrRouteMatches) {
    for (const char* path : {"/INDEX.HTML", "/index%2Ehtml", "/../../etc/passwd", "/api/missing", "/api/presets/"}) {
        const std::string response = get(path);
        EXPECT_TRUE(response.starts_with("HTTP/1.1 404 Not Found\r\n")) << path << "\n" << response;
        EXPECT_TRUE(response.ends_with("\r\n\r\nNot found")) << path;
    }
    // The fallback serves any method.
    EXPECT_TRUE(get("/index.html", "POST").starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(WebServer, RefusesUnregisteredMethodsOfARoute) {
    const std::string put = get("/api/outputs", "PUT");
    EXPECT_TRUE(put.starts_with("HTTP/1.1 405 Method Not Allowed\r\n")) << put;
    EXPECT_TRUE(has_line(put, "Allow: GET, POST"));
    const std::string reorder = get("/api/presets/reorder");
    EXPECT_TRUE(reorder.starts_with("HTTP/1.1 405 ")) << reorder;
    EXPECT_TRUE(has_line(reorder, "Allow: POST"));
}

TEST_F(WebServer, RoutesOfUnbuiltServicesAnswerServiceUnavailable) {
    const std::string presets = get("/api/presets");
    EXPECT_TRUE(presets.starts_with("HTTP/1.1 503 ")) << presets;
    EXPECT_TRUE(presets.ends_with("Preset manager not initialized"));
    const std::string offer = get("/rtc/offer", "POST", "Content-Type: application/json\r\nContent-Length: 2\r\n");
    EXPECT_TRUE(offer.ends_with("WebRTC manager not initialized yet, please wait")) << offer;
}

TEST_F(WebServer, PlaybackMetricsAnswerEvenWhenEmpty) {
    const std::string response = get("/api/telemetry/video_playback_metrics");
    EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << response;
    EXPECT_TRUE(response.ends_with(R"({"count":0,"success":true,"video_playback_metrics":[]})")) << response;
}

TEST_F(WebServer, AnswersPreflightsOfItsOwnPagesOnly) {
    const std::string preflight =
        "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: content-type\r\n";
    for (const std::string& own : {page("localhost"), page("127.0.0.1"), page("[::1]")}) {
        const std::string response = get("/api/presets", "OPTIONS", "Origin: " + own + "\r\n" + preflight);
        EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << own << "\n" << response;
        EXPECT_TRUE(has_line(response, "Access-Control-Allow-Origin: " + own)) << response;
        EXPECT_TRUE(has_line(response, "Access-Control-Allow-Methods: *"));
        EXPECT_TRUE(has_line(response, "Access-Control-Allow-Headers: *"));
    }
    for (const std::string& foreign : {std::string("http://elsewhere.example"), page("127.attacker.example"), page("0.0.0.0"),
                                      std::string("null")}) {
        const std::string response = get("/api/presets", "OPTIONS", "Origin: " + foreign + "\r\n" + preflight);
        EXPECT_TRUE(response.starts_with("HTTP/1.1 403 Forbidden\r\n")) << foreign << "\n" << response;
        EXPECT_EQ(response.find("Access-Control-Allow"), std::string::npos) << foreign << "\n" << response;
    }
}

struct CrossOriginCase {
    const char* name;
    const char* method;
    const char* path;
    const char* origin;  // "" sends none; "@" is this server's own page on localhost
    const char* status_line;
    bool permitted;  // the answer names the origin in Access-Control-Allow-Origin

    friend void PrintTo(const CrossOriginCase& test_case, std::ostream* out) { *out << test_case.name; }
};

class CrossOrigin : public WebServer, public ::testing::WithParamInterface<CrossOriginCase> {};

TEST_P(CrossOrigin, OnlyThisEnginesPagesMayChangeStateOrReadAnswers) {
    const auto& p = GetParam();
    const std::string origin = std::string_view(p.origin) == "@" ? page("localhost") : std::string(p.origin);
    const std::string extra = origin.empty() ? std::string() : "Origin: " + origin + "\r\n";
    const std::string response = get(p.path, p.method, extra + "Content-Length: 0\r\n");
    EXPECT_TRUE(response.starts_with(p.status_line)) << response;
    if (p.permitted) {
        EXPECT_TRUE(has_line(response, "Access-Control-Allow-Origin: " + origin)) << response;
    } else {
        EXPECT_EQ(response.find("Access-Control-Allow"), std::string::npos) << response;
    }
    EXPECT_EQ(response.find("Access-Control-Allow-Origin: *"), std::string::npos) << response;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CrossOrigin,
    ::testing::Values(
        CrossOriginCase{"ForeignPost", "POST", "/api/presets", "http://elsewhere.example", "HTTP/1.1 403 ", false},
        CrossOriginCase{"ForeignPut", "PUT", "/api/outputs", "http://elsewhere.example", "HTTP/1.1 403 ", false},
        CrossOriginCase{"ForeignPatch", "PATCH", "/index.html", "http://elsewhere.example", "HTTP/1.1 403 ", false},
        CrossOriginCase{"ForeignDelete", "DELETE", "/api/outputs/main", "http://elsewhere.example", "HTTP/1.1 403 ",
                        false},
        CrossOriginCase{"LookalikePost", "POST", "/api/timers/control", "http://127.attacker.example",
                        "HTTP/1.1 403 ", false},
        CrossOriginCase{"NullOriginPost", "POST", "/api/presets", "null", "HTTP/1.1 403 ", false},
        CrossOriginCase{"ForeignReadIsAnsweredButNotShared", "GET", "/api/telemetry/video_playback_metrics",
                        "http://elsewhere.example", "HTTP/1.1 200 ", false},
        CrossOriginCase{"NoOriginPostKeepsWorking", "POST", "/api/presets", "", "HTTP/1.1 503 ", false},
        CrossOriginCase{"NoOriginDeleteKeepsWorking", "DELETE", "/api/outputs/main", "", "HTTP/1.1 503 ", false},
        CrossOriginCase{"OwnPagePost", "POST", "/api/presets", "@", "HTTP/1.1 503 ", true},
        CrossOriginCase{"OwnPageRead", "GET", "/api/telemetry/video_playback_metrics", "@", "HTTP/1.1 200 ", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostGuardCase {
    const char* name;
    const char* path;
    const char* host;  // "@x" is x with this server's port; "" sends none
    bool upgrade;      // a WebSocket upgrade whose Origin is the Host's own page
    bool allowed;

    friend void PrintTo(const HostGuardCase& test_case, std::ostream* out) { *out << test_case.name; }
};

class HostGuard : public WebServer, public ::testing::WithParamInterface<HostGuardCase> {};

TEST_P(HostGuard, ControlRoutesAnswerOnlyUnderThisMachinesNames) {
    const auto& p = GetParam();
    const std::string host = std::string_view(p.host).starts_with('@') ? authority(p.host + 1) : std::string(p.host);
    std::string extra;
    if (p.upgrade) {
        // A rebound page is, to the browser, of the origin its Host names.
        extra = "Origin: http://" + host +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    }
    const std::string response = send("GET", p.path, host, extra);
    if (p.allowed) {
        EXPECT_FALSE(response.starts_with("HTTP/1.1 403 ")) << response;
        EXPECT_TRUE(response.starts_with(p.upgrade ? "HTTP/1.1 101 " : "HTTP/1.1 200 ")) << response;
    } else {
        EXPECT_TRUE(response.starts_with("HTTP/1.1 403 Forbidden\r\n")) << response;
        EXPECT_TRUE(response.ends_with("Forbidden: host not allowed")) << response;
    }
}

constexpr const char* kMetrics = "/api/telemetry/video_playback_metrics";

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostGuard,
    ::testing::Values(HostGuardCase{"ApiUnderRebindingName", kMetrics, "@evil.example", false, false},
                      HostGuardCase{"CommandSocketUnderRebindingName", "/ws", "@evil.example", true, false},
                      HostGuardCase{"PreviewSocketUnderRebindingName", "/ws/h264", "@evil.example", true, false},
                      HostGuardCase{"ApiUnderLookalikeName", kMetrics, "@127.attacker.example", false, false},
                      HostGuardCase{"ApiWithoutHost", kMetrics, "", false, false},
                      HostGuardCase{"ApiUnderUserPart", kMetrics, "@localhost@evil.example", false, false},
                      HostGuardCase{"ApiUnderLocalhost", kMetrics, "@LocalHost", false, true},
                      HostGuardCase{"ApiUnderIpv6Loopback", kMetrics, "@[::1]", false, true},
                      HostGuardCase{"CommandSocketUnderLoopback", "/ws", "@127.0.0.1", true, true},
                      HostGuardCase{"PreviewSocketUnderLocalhost", "/ws/h264", "@localhost", true, true},
                      // The embedded files are not a control route.
                      HostGuardCase{"PageUnderAnyName", "/", "@evil.example", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebServer, ListedHostsAnswerTheControlRoutes) {
    ScopedEnv env{"OV_WEB_ALLOWED_HOSTS"};
    ScopedEnv::set("OV_WEB_ALLOWED_HOSTS", "console.example, Stage.Example");
    engine::WebSwitches web = engine::read_web_switches();
    web.bind_address = "127.0.0.1:0";
    const auto listed = engine::spawn_web_server_task(runtime, web, state, cut_dispatch);
    ASSERT_EQ(listed->wait_until_settled(kDeadline), engine::ServerTaskStatus::Phase::listening);
    port = *listed->bound_port();
    EXPECT_TRUE(send("GET", kMetrics, authority("console.example")).starts_with("HTTP/1.1 200 "));
    EXPECT_TRUE(send("GET", kMetrics, authority("stage.example")).starts_with("HTTP/1.1 200 "));
    EXPECT_TRUE(send("GET", kMetrics, authority("evil.example")).starts_with("HTTP/1.1 403 "));
}

TEST_F(WebServer, RefusesOversizedBodiesAndServesOn) {
    const std::string json = get("/api/presets", "POST", "Content-Type: application/json\r\nContent-Length: 5000000\r\n");
    EXPECT_TRUE(json.starts_with("HTTP/1.1 413 ")) << json;
    const std::string upload =
        get("/api/storage/upload", "POST", "Content-Type: application/json\r\nContent-Length: 524288001\r\n");
    EXPECT_TRUE(upload.starts_with("HTTP/1.1 413 ")) << upload;
    EXPECT_TRUE(get("/").starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(WebServer, CommandSocketRepliesOnceWithTheIdThenTheEvents) {
    WsClient client;
    ASSERT_TRUE(client.connect(port, "/ws"));
    ASSERT_TRUE(client.send_text(R"({"cmd":"switcher.cut","screen_id":"main","message_id":7})"));
    const auto reply = client.read();
    ASSERT_TRUE(reply && reply->text);
    const auto value = nlohmann::json::parse(reply->payload);
    EXPECT_EQ(value["message_id"], 7);
    EXPECT_EQ(value["type"], "ok");
    for (const char* bus : {"pgm", "pvw"}) {
        const auto event = client.read();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->payload, std::string(R"({"event":"bus_layers_changed","screen_id":"main","bus":")") + bus + "\"}");
    }
    ASSERT_TRUE(client.send_text("not json"));
    const auto invalid = client.read();
    ASSERT_TRUE(invalid.has_value());
    const auto error = nlohmann::json::parse(invalid->payload);
    EXPECT_EQ(error["type"], "error");
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("Invalid command: ")) << invalid->payload;
    EXPECT_FALSE(error.contains("message_id"));
}

TEST_F(WebServer, CommandSocketNoticesPreviewsAtMostEvery33Ms) {
    WsClient client;
    ASSERT_TRUE(client.connect(port, "/ws"));
    // Frames within 33 ms of connecting give no notice, so frames are sent
    // until one is noticed.
    ASSERT_TRUE(support::wait_until([&] {
        state->previews.preview_tx.send(engine::PreviewFrame{"", 1920, 1080, true});
        return client.has_data();
    }, kDeadline, support::kYieldOnly));
    const auto notice = client.read();
    const auto noticed_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->payload, R"({"event":"preview_ready","height":1080,"shared_memory":true,"width":1920})");
    // Frames right behind it are dropped: what comes next is the reply to a
    // command sent after them, unless 33 ms have passed meanwhile.
    for (int i = 0; i < 5; ++i) {
        state->previews.preview_tx.send(engine::PreviewFrame{"", 640, 360, false});
    }
    ASSERT_TRUE(client.send_text(R"({"cmd":"engine.ping","message_id":1})"));
    const auto next = client.read();
    ASSERT_TRUE(next.has_value());
    if (next->payload.find("preview_ready") != std::string::npos) {
        EXPECT_GE(std::chrono::steady_clock::now() - noticed_at, 33ms) << next->payload;
    } else {
        EXPECT_NE(next->payload.find(R"("message_id":1)"), std::string::npos) << next->payload;
    }
}

TEST_F(WebServer, WebSocketsRefusePagesOfOtherOrigins) {
    WsClient elsewhere;
    EXPECT_FALSE(elsewhere.connect(port, "/ws", "http://evil.example"));
    WsClient same;
    EXPECT_TRUE(same.connect(port, "/ws", "http://localhost:" + std::to_string(port)));
    WsClient preview;
    EXPECT_FALSE(preview.connect(port, "/ws/h264", "http://evil.example"));
}

TEST_F(WebServer, WebSocketFromALookalikePageGetsTheServersRefusal) {
    const std::string upgrade =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    for (const char* path : {"/ws", "/ws/h264"}) {
        const std::string refused =
            send("GET", path, authority("localhost"), "Origin: " + page("127.attacker.example") + "\r\n" + upgrade);
        EXPECT_TRUE(refused.starts_with("HTTP/1.1 403 Forbidden\r\n")) << refused;
        EXPECT_TRUE(refused.ends_with("Forbidden: WebSocket origin not allowed")) << refused;
        const std::string accepted =
            send("GET", path, authority("localhost"), "Origin: " + page("[::1]") + "\r\n" + upgrade);
        EXPECT_TRUE(accepted.starts_with("HTTP/1.1 101 ")) << accepted;
    }
}

TEST_F(WebServer, PreviewSocketStreamsTheSubscribedBusAndReleasesItOnClose) {
    *state->compositions.composition_size.write() = {1920, 1080};
    state->compositions.screen_compositions.write()->erase("main");
    *state->compositions.composition_fps.write() = 60.0;
    WsClient client;
    ASSERT_TRUE(client.connect(port, "/ws/h264"));
    auto greeting = client.read();
    ASSERT_TRUE(greeting.has_value());
    EXPECT_EQ(greeting->payload, R"({"message":"H.264 WebCodecs stream ready","type":"connected"})");
    ASSERT_TRUE(client.send_text(R"({"cmd":"start_h264_stream","buses":[" PVW "]})"));
    auto started = client.read();
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->payload, R"({"buses":["pvw"],"screen_id":"main","type":"stream_started"})");
    auto config = client.read();
    ASSERT_TRUE(config.has_value());
    const auto config_value = nlohmann::json::parse(config->payload);
    EXPECT_EQ(config_value["type"], "codec_config");
    EXPECT_EQ(config_value["pvw"]["width"], 960);
    EXPECT_EQ(config_value["pvw"]["height"], 540);
    EXPECT_EQ(config_value["pvw"]["framerate"], 30);
    ASSERT_TRUE(support::wait_until([&] { return state->previews.h264_screen_bus_subscribers.read()->count("main") == 1; },
                                    kDeadline, support::kYieldOnly));
    EXPECT_EQ(state->previews.h264_screen_bus_subscribers.read()->at("main"), (std::pair<std::size_t, std::size_t>{0, 1}));
    EXPECT_TRUE(state->previews.keyframe_requested_screens.read()->contains("main"));

    // The frame loop's part, played here: encode, publish, notify.
    platform::codec::AVAssetWriterEncoderConfig encoder_config{960, 540, 2'000'000, 30, 30,
                                                               platform::codec::VideoCodec::H264, false, false};
    auto encoder = platform::codec::AVAssetWriterEncoder::create(encoder_config);
    ASSERT_TRUE(encoder.has_value());
    const codec_test::Rgb colours[] = {{200, 30, 40}, {20, 180, 60}};
    std::vector<platform::codec::EncodedFrame> received;
    std::uint64_t sequence = 0;
    for (const auto& colour : colours) {
        ASSERT_TRUE((*encoder)->encode_frame(codec_test::solid_bgra(960, 540, colour)).has_value());
        (*encoder)->wait_for_completion();
        for (auto& frame : (*encoder)->get_encoded_frames()) {
            webrtc::EncodedFrame published;
            published.data = std::make_shared<const std::vector<std::uint8_t>>(frame.data);
            published.timestamp_us = static_cast<std::uint64_t>(frame.pts_us);
            published.keyframe = frame.keyframe;
            // Numbered one after another, as the frame loop numbers them.
            published.sequence = ++sequence;
            // A program frame too: this browser asked for the preview only.
            (*state->previews.latest_screen_previews.write())["main"] = {published, published};
            state->previews.notify_h264_update();
            const auto packet = client.read();
            ASSERT_TRUE(packet && !packet->text);
            ASSERT_GE(packet->payload.size(), 11U);
            EXPECT_EQ(static_cast<std::uint8_t>(packet->payload[0]), 1);
            EXPECT_EQ(static_cast<std::uint8_t>(packet->payload[1]), frame.keyframe ? 1 : 0);
            std::uint64_t pts = 0;
            for (int i = 2; i < 10; ++i) pts = (pts << 8) | static_cast<std::uint8_t>(packet->payload[i]);
            EXPECT_EQ(pts, published.timestamp_us);
            received.push_back({std::vector<std::uint8_t>(packet->payload.begin() + 10, packet->payload.end()),
                                frame.pts_us, frame.keyframe});
        }
    }
    // Publishing the same frame again sends nothing.
    state->previews.notify_h264_update();
    codec_test::Decoder decoder(AV_CODEC_ID_H264);
    const auto pictures = decoder.decode(received);
    ASSERT_EQ(pictures.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto seen = pictures[i].at(480, 270);
        EXPECT_NEAR(seen.r, colours[i].r, 12);
        EXPECT_NEAR(seen.g, colours[i].g, 12);
        EXPECT_NEAR(seen.b, colours[i].b, 12);
    }
    client.close();
    EXPECT_TRUE(support::wait_until([&] { return state->previews.h264_subscribers.load() == 0; },
                                    kDeadline, support::kYieldOnly));
    EXPECT_TRUE(support::wait_until([&] { return state->previews.h264_screen_bus_subscribers.read()->empty(); },
                                    kDeadline, support::kYieldOnly));
    EXPECT_TRUE(state->previews.h264_screen_subscribers.read()->empty());
}

// A delta frame that does not follow the last one sent would show a damaged
// picture until the next key frame: it is held back, a key frame is asked
// for, and the stream goes on from that key frame.
TEST_F(WebServer, PreviewSocketHoldsBackDeltasAfterAGapAndAsksForAKeyFrame) {
    WsClient client;
    ASSERT_TRUE(client.connect(port, "/ws/h264"));
    ASSERT_TRUE(client.read().has_value());  // greeting
    ASSERT_TRUE(client.send_text(R"({"cmd":"start_h264_stream","buses":["pgm"]})"));
    ASSERT_TRUE(client.read().has_value());  // stream_started
    ASSERT_TRUE(client.read().has_value());  // codec_config
    ASSERT_TRUE(support::wait_until([&] { return state->previews.keyframe_requested_screens.read()->contains("main"); },
                                    kDeadline, support::kYieldOnly));

    const auto publish = [&](std::uint64_t sequence, bool keyframe) {
        webrtc::EncodedFrame frame;
        frame.data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 0, 0, 1, 0x65});
        frame.timestamp_us = sequence * 1000;
        frame.keyframe = keyframe;
        frame.sequence = sequence;
        (*state->previews.latest_screen_previews.write())["main"] = {frame, std::nullopt};
        state->previews.notify_h264_update();
    };
    const auto next_packet_time = [&]() -> std::optional<std::uint64_t> {
        const auto packet = client.read();
        if (!packet || packet->text || packet->payload.size() < 11) return std::nullopt;
        std::uint64_t pts = 0;
        for (int i = 2; i < 10; ++i) pts = (pts << 8) | static_cast<std::uint8_t>(packet->payload[i]);
        return pts;
    };

    // In order: each frame goes out.
    publish(1, true);
    EXPECT_EQ(next_packet_time(), 1000u);
    publish(2, false);
    EXPECT_EQ(next_packet_time(), 2000u);
    // Frame 3 was replaced before it was sent: 4 may not follow 2.
    state->previews.keyframe_requested_screens.write()->clear();
    publish(4, false);
    EXPECT_TRUE(support::wait_until(
        [&] { return state->previews.keyframe_requested_screens.read()->contains("main"); }, kDeadline,
        support::kYieldOnly))
        << "no key frame was asked for after the gap";
    // The next packet is the key frame, not the delta held back.
    publish(5, true);
    EXPECT_EQ(next_packet_time(), 5000u);
    publish(6, false);
    EXPECT_EQ(next_packet_time(), 6000u);
    client.close();
}

TEST_F(WebServer, InternalPreviewScreensKeepTheCanvasLimitTheyAskFor) {
    WsClient client;
    ASSERT_TRUE(client.connect(port, "/ws/h264"));
    ASSERT_TRUE(client.read().has_value());
    ASSERT_TRUE(client.send_text(
        R"({"cmd":"start_h264_stream","screen_id":"__grid_preview_g1","max_canvas_width":500,"max_canvas_height":500})"));
    ASSERT_TRUE(client.read().has_value());  // stream_started
    const auto config = client.read();
    ASSERT_TRUE(config.has_value());
    const auto value = nlohmann::json::parse(config->payload);
    EXPECT_EQ(value["pgm"]["width"], 500);
    EXPECT_EQ(value["pgm"]["height"], 280);
    EXPECT_EQ(state->previews.h264_canvas_limits.read()->at("__grid_preview_g1"), (std::pair<std::uint32_t, std::uint32_t>{500, 500}));
}

}  // namespace
