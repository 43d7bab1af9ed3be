// The texts the web server reads and writes: URL segments, addresses, the
// "/ws/h264" commands, messages and packets, host authorities, the WebSocket
// origin rule and the Host rule of the control routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/startup_switches.hpp"
#include "support/scoped_env.hpp"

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
                      OriginCase{"Listed", "http://console.example:8080", "10.0.0.5:3000", true},
                      // Loopback is an address or "localhost", never a name
                      // that merely begins like a loopback address.
                      OriginCase{"NameBeginningLike127", "http://127.attacker.example:3000", "localhost:3000", false},
                      OriginCase{"LoopbackAddressAsNamePrefix", "http://127.0.0.1.nip.example:3000", "127.0.0.1:3000",
                                 false},
                      OriginCase{"Ipv6LoopbackPage", "http://[::1]:3000", "localhost:3000", true},
                      OriginCase{"Ipv6LoopbackLongForm", "http://[0:0:0:0:0:0:0:1]:3000", "[::1]:3000", true},
                      OriginCase{"Ipv4MappedLoopback", "http://[::ffff:127.0.0.1]:3000", "127.0.0.1:3000", true},
                      OriginCase{"OtherLoopbackAddress", "http://127.0.0.2:3000", "localhost:3000", true},
                      OriginCase{"UnspecifiedAddressIsNotLoopback", "http://0.0.0.0:3000", "127.0.0.1:3000", false},
                      OriginCase{"UserPartBeforeOtherHost", "http://localhost@evil.example:3000", "localhost:3000",
                                 false},
                      OriginCase{"UserPartBeforeThisHost", "http://evil@localhost:3000", "localhost:3000", false},
                      OriginCase{"MixedCaseSchemeAndName", "HTTP://LocalHost:3000", "127.0.0.1:3000", true},
                      OriginCase{"DefaultPortOfHttp", "http://localhost", "127.0.0.1", true},
                      OriginCase{"DefaultPortOfHttpsDiffers", "https://localhost", "localhost", false},
                      OriginCase{"NotAnOriginWithPath", "http://localhost:3000/", "localhost:3000", false},
                      OriginCase{"OtherScheme", "ws://localhost:3000", "localhost:3000", false},
                      OriginCase{"MalformedHostHeader", "http://localhost:3000", "localhost:3000:3000", false},
                      // The origin alone cannot tell a rebound name: the
                      // Host check refuses it.
                      OriginCase{"RebindingNameIsItsOwnOrigin", "http://evil.example:3000", "evil.example:3000",
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

struct AuthorityCase {
    const char* name;
    const char* text;
    const char* host;  // nullptr: refused with `error`
    webserver::HostKind kind;
    std::optional<std::uint16_t> port;
    const char* error;

    friend void PrintTo(const AuthorityCase& test_case, std::ostream* out) { *out << test_case.name; }
};

class Authorities : public ::testing::TestWithParam<AuthorityCase> {};

TEST_P(Authorities, ReadHostAndPortOrNameTheCause) {
    const auto& p = GetParam();
    const auto parsed = webserver::parse_authority(p.text);
    if (p.host == nullptr) {
        ASSERT_FALSE(parsed.has_value()) << parsed->host;
        EXPECT_EQ(parsed.error(), p.error);
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, (webserver::Authority{p.host, p.kind, p.port}));
}

using enum webserver::HostKind;
constexpr const char* kBadPort = "the port is not a number from 0 to 65535";
constexpr const char* kBadHost = "the host is not a valid name or address";

INSTANTIATE_TEST_SUITE_P(
    Texts, Authorities,
    ::testing::Values(
        AuthorityCase{"NameAndPort", "localhost:3000", "localhost", name, 3000, nullptr},
        AuthorityCase{"NameKeptAsWritten", "Studio.Example", "Studio.Example", name, std::nullopt, nullptr},
        AuthorityCase{"Ipv4", "127.0.0.1", "127.0.0.1", ipv4, std::nullopt, nullptr},
        AuthorityCase{"Ipv6InBrackets", "[::1]:9000", "::1", ipv6, 9000, nullptr},
        AuthorityCase{"LeadingZeroIsAName", "0127.0.0.1:1", "0127.0.0.1", name, 1, nullptr},
        AuthorityCase{"NameStartingWithDigits", "127.attacker.example", "127.attacker.example", name, std::nullopt,
                      nullptr},
        AuthorityCase{"EmptyHostIsTheCallersCall", ":9000", "", name, 9000, nullptr},
        AuthorityCase{"HighestPort", "[::1]:65535", "::1", ipv6, 65535, nullptr},
        AuthorityCase{"UserPart", "localhost@evil.example:3000", nullptr, name, std::nullopt,
                      "a user part is not allowed"},
        AuthorityCase{"UnbracketedIpv6", "::1:9000", nullptr, name, std::nullopt,
                      "an IPv6 host must be written in brackets"},
        AuthorityCase{"PortTooLarge", "127.0.0.1:65536", nullptr, name, std::nullopt, kBadPort},
        AuthorityCase{"PortEmpty", "127.0.0.1:", nullptr, name, std::nullopt, kBadPort},
        AuthorityCase{"PortWord", "127.0.0.1:http", nullptr, name, std::nullopt, kBadPort},
        AuthorityCase{"PortSigned", "[::1]:+9000", nullptr, name, std::nullopt, kBadPort},
        AuthorityCase{"FutureAddress", "[v1.x]:3000", nullptr, name, std::nullopt, kBadHost},
        AuthorityCase{"PercentEncodedName", "loc%61lhost:3000", nullptr, name, std::nullopt, kBadHost},
        AuthorityCase{"Blank", "ex ample:1", nullptr, name, std::nullopt, kBadHost},
        // The URL grammar takes the leading address and does not go back to
        // read a name: such a name is refused, never read as that address.
        AuthorityCase{"AddressThenName", "127.0.0.1.nip.example:3000", nullptr, name, std::nullopt, kBadHost},
        AuthorityCase{"PathAfterAuthority", "localhost:3000/", nullptr, name, std::nullopt,
                      "only a host and a port may be given"},
        AuthorityCase{"ZoneInAddress", "[::1%25lo]:1", nullptr, name, std::nullopt, kBadHost}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostCase {
    const char* name;
    const char* host;
    bool loopback;

    friend void PrintTo(const HostCase& test_case, std::ostream* out) { *out << test_case.name; }
};

class LoopbackHosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(LoopbackHosts, AreAddressesOrLocalhost) {
    const auto parsed = webserver::parse_authority(GetParam().host);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(webserver::is_loopback_host(*parsed), GetParam().loopback);
}

INSTANTIATE_TEST_SUITE_P(Hosts, LoopbackHosts,
                         ::testing::Values(HostCase{"Localhost", "localhost", true},
                                           HostCase{"LocalhostAnyCase", "LocalHost:3000", true},
                                           HostCase{"Ipv4", "127.0.0.1", true},
                                           HostCase{"WholeBlock", "127.255.0.9", true},
                                           HostCase{"Ipv6", "[::1]", true},
                                           HostCase{"Ipv4Mapped", "[::ffff:127.0.0.1]", true},
                                           HostCase{"Ipv4MappedHex", "[::ffff:7f00:2]", true},
                                           HostCase{"NameLike127", "127.attacker.example", false},
                                           HostCase{"LeadingZeroName", "0127.0.0.1", false},
                                           HostCase{"LocalhostSubdomainOfOther", "localhost.evil.example", false},
                                           HostCase{"UnspecifiedIpv4", "0.0.0.0", false},
                                           HostCase{"UnspecifiedIpv6", "[::]", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Authorities, CompareByNameInLowerCaseAndCanonicalAddress) {
    const auto key = [](const char* text) { return webserver::host_key(*webserver::parse_authority(text)); };
    EXPECT_EQ(key("LocalHost:3000"), "localhost");
    EXPECT_EQ(key("[0:0:0:0:0:0:0:1]"), key("[::1]:80"));
    EXPECT_NE(key("[::ffff:127.0.0.1]"), key("127.0.0.2"));
}

TEST(UrlText, SplitsAddressesThroughTheAuthorityReader) {
    // What the reader understands comes from it; text it refuses still gets
    // the plain split.
    EXPECT_EQ(webserver::extract_host_from_socket_addr("[::ffff:127.0.0.1]:3000"), "::ffff:127.0.0.1");
    EXPECT_EQ(webserver::extract_host_from_socket_addr("localhost@evil.example:3000"), "localhost@evil.example");
    EXPECT_EQ(webserver::extract_host_from_socket_addr("[v1.x]:3000"), "v1.x");
}

// ---- the Host a control request names --------------------------------------

struct MachineHostCase {
    const char* name;
    const char* host;
    bool allowed;

    friend void PrintTo(const MachineHostCase& test_case, std::ostream* out) { *out << test_case.name; }
};

class MachineHosts : public ::testing::TestWithParam<MachineHostCase> {};

TEST_P(MachineHosts, AreThisMachinesNamesOrListedOnes) {
    const std::vector<std::string> listed{"console.example"};
    const auto machine = [] { return webserver::MachineNames{"studio", {}}; };
    EXPECT_EQ(webserver::host_names_this_machine(GetParam().host, listed, machine), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, MachineHosts,
    ::testing::Values(MachineHostCase{"Localhost", "localhost:3000", true},
                      MachineHostCase{"LoopbackIpv4", "127.0.0.1:3000", true},
                      MachineHostCase{"LoopbackIpv6", "[::1]:3000", true},
                      MachineHostCase{"HostName", "studio:3000", true},
                      MachineHostCase{"HostNameLocalAnyCase", "STUDIO.local:3000", true},
                      MachineHostCase{"Listed", "Console.Example:8080", true},
                      MachineHostCase{"NoPort", "studio", true},
                      MachineHostCase{"RebindingName", "evil.example:3000", false},
                      MachineHostCase{"HostNameInsideOtherName", "studio.local.evil.example:3000", false},
                      MachineHostCase{"NameLike127", "127.attacker.example:3000", false},
                      MachineHostCase{"UserPart", "localhost@evil.example:3000", false},
                      MachineHostCase{"Missing", "", false},
                      MachineHostCase{"EmptyName", ":3000", false},
                      MachineHostCase{"Malformed", "localhost:3000:3000", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MachineHosts, IncludeEveryAddressOfThisMachinesInterfaces) {
    const webserver::MachineNames machine = webserver::current_machine_names();
    EXPECT_FALSE(machine.host_name.empty());
    // The loopback interface is always there, and is read like the others.
    EXPECT_NE(std::find(machine.addresses.begin(), machine.addresses.end(), "127.0.0.1"), machine.addresses.end());
    for (const std::string& address : machine.addresses) {
        EXPECT_TRUE(webserver::host_names_this_machine(webserver::format_ip_and_port(address, 3000), {})) << address;
    }
    EXPECT_TRUE(webserver::host_names_this_machine(machine.host_name + ".local", {}));
    EXPECT_FALSE(webserver::host_names_this_machine(machine.host_name + ".evil.example", {}));
}

TEST(MachineHosts, ListedHostsComeFromTheEnvironment) {
    ScopedEnv env{"OV_WEB_ALLOWED_HOSTS"};
    ScopedEnv::set("OV_WEB_ALLOWED_HOSTS", " Console.Example:8080 ,, [0:0::1], not a host ,studio.example");
    EXPECT_EQ(webserver::allowed_hosts_from(engine::read_web_switches().allowed_hosts),
              (std::vector<std::string>{"console.example", "::1", "studio.example"}));
    ScopedEnv::set("OV_WEB_ALLOWED_HOSTS", std::nullopt);
    EXPECT_TRUE(webserver::allowed_hosts_from(engine::read_web_switches().allowed_hosts).empty());
}

}  // namespace
