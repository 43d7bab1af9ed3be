// The texts the web server reads and writes: URL segments, addresses, the
// "/ws/h264" commands, messages and packets, and the WebSocket origin rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "webrtc/webrtc_manager.hpp"
#include "webserver/h264_messages.hpp"
#include "webserver/url_text.hpp"
#include "webserver/web_server_parts.hpp"

namespace {

TEST(UrlText, DecodesPathSegments) {
    const std::pair<const char*, const char*> cases[] = {
        {"a%20b", "a b"},        {"100%", "100%"},          {"a+b", "a+b"},
        {"%C3%A9t%C3%A9", "été"}, {"%e9t%e9", "%e9t%e9"},    {"%zz", "%zz"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(webserver::decode_url_path_segment(input), expected) << input;
    }
}

TEST(UrlText, FormatsAndSplitsAddresses) {
    EXPECT_EQ(webserver::format_ip_and_port("192.168.1.20", 3000), "192.168.1.20:3000");
    EXPECT_EQ(webserver::format_ip_and_port("fe80::1", 3000), "[fe80::1]:3000");
    EXPECT_EQ(webserver::format_ip_and_port("studio.local", 80), "studio.local:80");
    EXPECT_EQ(webserver::extract_host_from_socket_addr("[fe80::1]:3000"), "fe80::1");
    EXPECT_EQ(webserver::extract_host_from_socket_addr("10.0.0.2:3000"), "10.0.0.2");
    EXPECT_EQ(webserver::extract_host_from_socket_addr("studio"), "studio");
    EXPECT_EQ(webserver::extract_host_from_socket_addr("fe80::1"), "fe80:");
}

struct CommandCase {
    const char* name;
    const char* text;
    bool parsed;
    bool atlas;
    const char* screen;
    bool program;
    bool preview;
};

class StreamCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(StreamCommands, ChooseScreenAndBuses) {
    const auto& p = GetParam();
    const auto subscription = webserver::parse_stream_command(p.text);
    ASSERT_EQ(subscription.has_value(), p.parsed);
    if (!subscription) return;
    EXPECT_EQ(subscription->atlas, p.atlas);
    if (p.atlas) return;
    EXPECT_EQ(subscription->screen_id, p.screen);
    EXPECT_EQ(subscription->program, p.program);
    EXPECT_EQ(subscription->preview, p.preview);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StreamCommands,
    ::testing::Values(
        CommandCase{"Defaults", R"({"cmd":"start_h264_stream"})", true, false, "main", true, true},
        CommandCase{"TrimmedUpperCaseBus", R"({"cmd":"start_h264_stream","buses":[" PVW "]})", true, false, "main",
                    false, true},
        CommandCase{"UnknownBusMeansBoth", R"({"cmd":"start_h264_stream","buses":["mix"]})", true, false, "main", true,
                    true},
        CommandCase{"EmptyBusesMeansBoth", R"({"cmd":"start_h264_stream","buses":[]})", true, false, "main", true, true},
        CommandCase{"NonArrayBusesMeansBoth", R"({"cmd":"start_h264_stream","buses":"pgm"})", true, false, "main", true,
                    true},
        CommandCase{"NonStringScreenIsMain", R"({"cmd":"start_h264_stream","screen_id":7})", true, false, "main", true,
                    true},
        CommandCase{"Screen", R"({"cmd":"start_h264_stream","screen_id":"side","buses":["pgm"]})", true, false, "side",
                    true, false},
        CommandCase{"Atlas", R"({"cmd":"start_h264_atlas_stream","buses":["atlas"]})", true, true, "", false, false},
        CommandCase{"OtherCommand", R"({"cmd":"switcher.take"})", false, false, "", false, false},
        CommandCase{"NotJson", "start", false, false, "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamCommands, CanvasLimitNeedsBothMembers) {
    const auto both =
        webserver::parse_stream_command(R"({"cmd":"start_h264_stream","max_canvas_width":161,"max_canvas_height":91})");
    ASSERT_TRUE(both && both->canvas_limit);
    EXPECT_EQ(*both->canvas_limit, (webserver::StreamSize{160, 90}));
    const auto one = webserver::parse_stream_command(R"({"cmd":"start_h264_stream","max_canvas_width":640})");
    ASSERT_TRUE(one.has_value());
    EXPECT_FALSE(one->canvas_limit.has_value());
}

TEST(StreamMessages, AreWrittenWithMembersInNameOrder) {
    EXPECT_EQ(webserver::greeting_message(), R"({"message":"H.264 WebCodecs stream ready","type":"connected"})");
    webserver::StreamSubscription preview_only;
    preview_only.program = false;
    EXPECT_EQ(webserver::stream_started_message(preview_only),
              R"({"buses":["pvw"],"screen_id":"main","type":"stream_started"})");
    webserver::StreamSubscription atlas;
    atlas.atlas = true;
    EXPECT_EQ(webserver::stream_started_message(atlas), R"({"buses":["atlas"],"mode":"atlas","type":"stream_started"})");
    EXPECT_EQ(webserver::codec_config_message("main", 1920, 1080, {960, 540}, "avc1.42C01F", 30),
              R"({"composition_height":1080,"composition_width":1920,)"
              R"("pgm":{"codec":"avc1.42C01F","framerate":30,"height":540,"width":960},)"
              R"("pvw":{"codec":"avc1.42C01F","framerate":30,"height":540,"width":960},)"
              R"("screen_id":"main","type":"codec_config"})");
    EXPECT_EQ(webserver::stream_reset_message(3, "main"), R"({"reset_epoch":3,"screen_id":"main","type":"stream_reset"})");
}

TEST(PreviewPacket, HeaderThenTheAccessUnit) {
    webrtc::EncodedFrame frame;
    frame.data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 0, 0, 1, 0x65});
    frame.timestamp_us = 0x0102030405060708ULL;
    frame.keyframe = true;
    const auto packet = webserver::build_preview_packet(webserver::PreviewBus::preview, frame);
    EXPECT_EQ(packet, (std::vector<std::uint8_t>{1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1, 0x65}));
    frame.keyframe = false;
    EXPECT_EQ(webserver::build_preview_packet(webserver::PreviewBus::atlas, frame)[1], 0);
}

struct OriginCase {
    const char* name;
    const char* origin;
    const char* host;
    bool allowed;
};

class WebSocketOrigins : public ::testing::TestWithParam<OriginCase> {};

TEST_P(WebSocketOrigins, OnlyThisEnginesPagesOrListedOnes) {
    const std::vector<std::string> listed{"http://console.example:8080"};
    EXPECT_EQ(webserver::websocket_origin_allowed(GetParam().origin, GetParam().host, listed), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, WebSocketOrigins,
    ::testing::Values(OriginCase{"NoOriginIsNotABrowser", "", "10.0.0.5:3000", true},
                      OriginCase{"SameHostAndPort", "http://10.0.0.5:3000", "10.0.0.5:3000", true},
                      OriginCase{"HostNameCaseIgnored", "http://Studio.local:3000", "studio.local:3000", true},
                      OriginCase{"LocalhostPageOnLoopbackSocket", "http://localhost:3000", "127.0.0.1:3000", true},
                      OriginCase{"OtherPort", "http://10.0.0.5:8080", "10.0.0.5:3000", false},
                      OriginCase{"OtherSite", "http://evil.example", "10.0.0.5:3000", false},
                      OriginCase{"LoopbackNameOtherPort", "http://localhost:8000", "127.0.0.1:3000", false},
                      OriginCase{"NullOrigin", "null", "127.0.0.1:3000", false},
                      OriginCase{"Listed", "http://console.example:8080", "10.0.0.5:3000", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
