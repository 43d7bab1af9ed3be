#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/av/test_clips.hpp"
#include "running_engine.hpp"
#include "support/wait_until.hpp"

// What the running engine serves about its clips' playback: one record per
// loaded clip, with the render cadence of the clips its layers show.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using support::LineClient;

// The body of a GET on the engine's web port; empty when the exchange failed.
std::string http_get_body(std::uint16_t port, const std::string& path) {
    const platform::process::OwnedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return {};
    // The server closes the connection after its answer.
    std::string reply;
    for (;;) {
        pollfd entry{fd.get(), POLLIN, 0};
        if (::poll(&entry, 1, 5000) <= 0) return {};
        char chunk[65536];
        const auto got = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (got < 0) return {};
        if (got == 0) break;
        reply.append(chunk, static_cast<std::size_t>(got));
    }
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string{} : reply.substr(body + 4);
}

std::optional<json> metrics_records(std::uint16_t web_port) {
    const json answer = json::parse(http_get_body(web_port, "/api/telemetry/video_playback_metrics"), nullptr, false);
    if (answer.is_discarded() || !answer.value("success", false)) return std::nullopt;
    return answer["video_playback_metrics"];
}

TEST(PlaybackMetrics, EveryLoadedClipHasASortedRecordWithItsCadence) {
    RunningEngine engine;
    const fs::path media = settings::AppSettings::media_dir(engine.home);
    fs::create_directories(media);
    const fs::path made = test_clips::make("mpeg4_25fps.mp4", {"-c:v", "mpeg4", "-q:v", "5"}, false);
    ASSERT_FALSE(made.empty());
    const fs::path clip = media / "clip.mp4";
    fs::copy_file(made, clip);
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    LineClient client(engine.control_port);
    std::int64_t message_id = 1;

    // "b" is shown on the preview, "a" only loaded; "a" sorts first.
    for (const char* id : {"b", "a"}) {
        json load = {{"cmd", "video.load"}, {"video_id", id}, {"path", clip.string()}};
        EXPECT_EQ(send_command(client, load, message_id++).value("type", ""), "ok");
    }
    json add = {{"cmd", "layer.add"},
                {"screen_id", "main"},
                {"bus", "pvw"},
                {"source", {{"type", "video"}, {"video_id", "b"}}}};
    EXPECT_EQ(send_command(client, add, message_id++).value("type", ""), "layer_added");

    std::optional<json> records;
    const bool counted = support::wait_until(
        [&] {
            records = metrics_records(engine.web_port);
            return records && records->size() == 2 && (*records)[1].value("composition_source_advances", 0) >= 3;
        },
        30s, 100ms);
    ASSERT_TRUE(counted) << (records ? records->dump() : std::string("no answer"));
    const json& a = (*records)[0];
    const json& b = (*records)[1];
    EXPECT_EQ(a["video_id"], "a");
    EXPECT_EQ(b["video_id"], "b");

    EXPECT_NEAR(b.value("media_fps", 0.0), 25.0, 0.01);
    EXPECT_EQ(b.value("composition_fps_hint", 0.0), kTargetFps);
    EXPECT_GT(b.value("composition_fps_measured", 0.0), 0.0);
    const auto advances = b["composition_source_advances"].get<std::uint64_t>();
    const auto intervals = b["cadence_interval_1"].get<std::uint64_t>() + b["cadence_interval_2"].get<std::uint64_t>() +
                           b["cadence_interval_3"].get<std::uint64_t>() +
                           b["cadence_interval_4_plus"].get<std::uint64_t>();
    EXPECT_EQ(intervals, advances - 1) << "every frame change ends one hold";
    EXPECT_TRUE(b["cadence_avg_jitter_ms"].is_number());
    EXPECT_GT(b["sampled_at_unix_ms"].get<std::uint64_t>(), 1'700'000'000'000u);
    // Counters the clip's decoder never measures stay null, not 0.
    for (const char* never_measured : {"reverse_hap_last_source_ts", "forward_hap_loop_wrap_nil_burst_ms_last",
                                       "forward_hap_loop_wrap_nil_burst_ms_max"}) {
        ASSERT_TRUE(b.contains(never_measured)) << never_measured;
        EXPECT_TRUE(b[never_measured].is_null()) << never_measured;
    }
    // A clip on no layer has a record without cadence.
    EXPECT_EQ(a.value("composition_source_advances", 1), 0);
    EXPECT_TRUE(a["cadence_avg_jitter_ms"].is_null());
    EXPECT_EQ(a.size(), b.size());

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(30s), 0);
}

}  // namespace
