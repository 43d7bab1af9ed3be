#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../platform/codec/decode_support.hpp"
#include "../webserver/web_clients.hpp"
#include "engine_state/previews.hpp"
#include "running_engine.hpp"
#include "support/wait_until.hpp"

// The main screen's program and preview as a browser receives them from the
// real engine over "/ws/h264": a key frame to start from, then delta frames
// until the key-frame interval or a request (a second browser joining), and
// pictures that show the program scaled to the stream's size.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
using nlohmann::json;

// Tall enough that the stream (960x540) is smaller than the composition, so
// the picture is scaled before it is encoded.
constexpr std::uint32_t kCompositionWidth = 1920;
constexpr std::uint32_t kCompositionHeight = 1080;

// A solid card covering the left or right half of the bus.
json half_card(const std::string& bus, double x, std::array<double, 4> colour) {
    return {{"cmd", "layer.add"},
            {"screen_id", "main"},
            {"bus", bus},
            {"source", {{"type", "solid"}, {"color", colour}}},
            {"patch", {{"transform", {{"position", {x, 0.0}}, {"scale", {0.5, 1.0}}}}}}};
}

struct Packet {
    std::uint8_t bus = 0;
    bool keyframe = false;
    std::vector<std::uint8_t> access_unit;
};

// One browser on "main": it subscribes, keeps the stream sizes it is told and
// decodes every packet of each bus in order, as WebCodecs does.
class Viewer {
public:
    // `buses` as the subscription lists them.
    bool start(std::uint16_t web_port, const std::string& buses = R"(["pgm","pvw"])") {
        if (!socket_.connect(web_port, "/ws/h264") || !socket_.read(5s)) return false;
        return socket_.send_text(R"({"cmd":"start_h264_stream","screen_id":"main","buses":)" + buses + "}");
    }

    // The next packet; text messages on the way are taken in.
    std::optional<Packet> next(std::chrono::milliseconds deadline = 10s) {
        for (;;) {
            auto message = socket_.read(deadline);
            if (!message) return std::nullopt;
            if (message->text) {
                const json value = json::parse(message->payload, nullptr, false);
                if (value.value("type", "") == "codec_config") config_ = value;
                continue;
            }
            if (message->payload.size() < 11) continue;
            Packet packet;
            packet.bus = static_cast<std::uint8_t>(message->payload[0]);
            packet.keyframe = message->payload[1] == 1;
            packet.access_unit.assign(message->payload.begin() + 10, message->payload.end());
            if (packet.bus < 2) {
                auto pictures = decoders_[packet.bus].decode_in_order(packet.access_unit);
                if (!pictures.empty()) latest_[packet.bus] = std::move(pictures.back());
            }
            return packet;
        }
    }

    const json& config() const { return config_; }
    const std::optional<codec_test::DecodedPicture>& latest(std::uint8_t bus) const { return latest_[bus]; }
    void close() { socket_.close(); }

private:
    web_test::WsClient socket_;
    json config_;
    codec_test::Decoder decoders_[2]{codec_test::Decoder(AV_CODEC_ID_H264), codec_test::Decoder(AV_CODEC_ID_H264)};
    std::optional<codec_test::DecodedPicture> latest_[2];
};

TEST(PreviewStream, KeyFramesComeFirstThenOnTheIntervalOrOnRequest) {
    HeadlessEngine engine(small_composition(30.0, kCompositionWidth, kCompositionHeight));
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    ASSERT_TRUE(await_connectable(engine.web_port, 20s));
    const auto program_surface = await_program_surface_id(*engine.process);
    ASSERT_TRUE(program_surface.has_value());
    support::LineClient control(engine.control_port);
    EXPECT_EQ(send_command(control, half_card("pgm", -0.5, {1.0, 0.0, 0.0, 1.0}), 1).value("type", ""), "layer_added");
    EXPECT_EQ(send_command(control, half_card("pgm", 0.5, {0.0, 0.0, 1.0, 1.0}), 2).value("type", ""), "layer_added");
    EXPECT_EQ(send_command(control, half_card("pvw", 0.5, {0.0, 1.0, 0.0, 1.0}), 3).value("type", ""), "layer_added");
    const std::uint32_t interval = engine::preview_keyframe_interval_for_screen("main");
    ASSERT_GT(interval, 6u) << "the interval leaves no room for delta frames to show";

    Viewer first;
    ASSERT_TRUE(first.start(engine.web_port));
    // Each bus starts with a key frame, then sends delta frames. A loaded
    // machine can make the viewer miss a frame, which asks for a fresh key
    // frame, so the deltas are counted, not required to run unbroken.
    bool started[2] = {false, false};
    int deltas[2] = {0, 0};
    for (int read = 0; read < static_cast<int>(interval) * 2 && (deltas[0] < 5 || deltas[1] < 5); ++read) {
        const auto packet = first.next(20s);
        ASSERT_TRUE(packet.has_value()) << "the stream went quiet";
        ASSERT_LT(packet->bus, 2);
        if (!started[packet->bus]) {
            EXPECT_TRUE(packet->keyframe) << "bus " << int{packet->bus} << " began with a delta frame";
            started[packet->bus] = true;
            continue;
        }
        if (!packet->keyframe) ++deltas[packet->bus];
    }
    EXPECT_GE(deltas[0], 5) << "the program stream sends key frames only";
    EXPECT_GE(deltas[1], 5) << "the preview stream sends key frames only";

    // The streamed program is the composed program at the stream's size.
    const json size = first.config()["pgm"];
    EXPECT_EQ(size.value("width", 0), 960);
    EXPECT_EQ(size.value("height", 0), 540);
    ASSERT_TRUE(first.latest(0).has_value());
    const codec_test::DecodedPicture& picture = *first.latest(0);
    ASSERT_EQ(picture.width, 960);
    ASSERT_EQ(picture.height, 540);
    for (const double y : {0.1, 0.5, 0.9}) {
        for (const double x : {0.1, 0.3, 0.7, 0.9}) {
            const auto composed = surface_pixel(*program_surface, x, y);
            ASSERT_TRUE(composed.has_value());
            const codec_test::Rgb streamed = picture.at(static_cast<int>(x * 960), static_cast<int>(y * 540));
            // Within 32 per channel: the trip through 4:2:0 video-range H.264
            // at the preview's bit rate moves a flat colour that much at most.
            EXPECT_NEAR(streamed.r, (*composed)[2], 32) << "at " << x << "," << y;
            EXPECT_NEAR(streamed.g, (*composed)[1], 32) << "at " << x << "," << y;
            EXPECT_NEAR(streamed.b, (*composed)[0], 32) << "at " << x << "," << y;
        }
    }

    // A second browser starts with a key frame on each bus.
    Viewer second;
    ASSERT_TRUE(second.start(engine.web_port));
    bool second_started[2] = {false, false};
    while (!second_started[0] || !second_started[1]) {
        const auto packet = second.next(20s);
        ASSERT_TRUE(packet.has_value()) << "the second browser got no picture";
        ASSERT_LT(packet->bus, 2);
        if (second_started[packet->bus]) continue;
        EXPECT_TRUE(packet->keyframe) << "the second browser's bus " << int{packet->bus} << " began with a delta";
        second_started[packet->bus] = true;
    }
    second.close();

    // With nobody asking, the first browser's program still gets a key frame
    // at least once per interval: wait for one, then for the next.
    int program_since_key = -1;  // -1: before the first key frame seen here
    int longest_run = 0;
    int keys_seen = 0;
    for (int read = 0; read < static_cast<int>(interval) * 6 && keys_seen < 2; ++read) {
        const auto packet = first.next(20s);
        ASSERT_TRUE(packet.has_value()) << "the stream went quiet";
        if (packet->bus != 0) continue;
        if (packet->keyframe) {
            ++keys_seen;
            program_since_key = 0;
        } else if (program_since_key >= 0) {
            longest_run = std::max(longest_run, ++program_since_key);
        }
    }
    EXPECT_EQ(keys_seen, 2) << "no key frame came on the interval";
    EXPECT_LT(longest_run, static_cast<int>(interval));
    first.close();
}

// A bus nobody watches is neither read back nor encoded: a browser on the
// preview alone costs no program encoding. A browser that then asks for the
// program starts from a key frame, and once it leaves the program stops
// again while the preview goes on.
TEST(PreviewStream, OnlyWatchedBusesAreEncodedAndANewlyWatchedOneStartsWithAKeyFrame) {
    HeadlessEngine engine(small_composition(30.0, 640, 360));
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    ASSERT_TRUE(await_connectable(engine.web_port, 20s));
    support::LineClient control(engine.control_port);
    EXPECT_EQ(send_command(control, half_card("pgm", -0.5, {1.0, 0.0, 0.0, 1.0}), 1).value("type", ""), "layer_added");
    EXPECT_EQ(send_command(control, half_card("pvw", 0.5, {0.0, 1.0, 0.0, 1.0}), 2).value("type", ""), "layer_added");
    const std::string program_on = "[H264] main pgm has a viewer: read back and encoded";
    const std::string program_off = "[H264] main pgm has no viewer: no longer read back or encoded";
    const std::string preview_on = "[H264] main pvw has a viewer: read back and encoded";

    Viewer preview_only;
    ASSERT_TRUE(preview_only.start(engine.web_port, R"(["pvw"])"));
    for (int read = 0; read < 10; ++read) {
        const auto packet = preview_only.next(20s);
        ASSERT_TRUE(packet.has_value()) << "the preview stream went quiet";
        EXPECT_EQ(packet->bus, 1) << "a preview-only browser was sent another bus";
        if (read == 0) EXPECT_TRUE(packet->keyframe) << "the preview began with a delta frame";
    }
    EXPECT_EQ(count_occurrences(engine.process->out(), preview_on), 1u) << engine.process->out();
    EXPECT_EQ(count_occurrences(engine.process->out(), program_on), 0u) << "the unwatched program was encoded";

    Viewer program_only;
    ASSERT_TRUE(program_only.start(engine.web_port, R"(["pgm"])"));
    const auto first = program_only.next(20s);
    ASSERT_TRUE(first.has_value()) << "the program stream never started";
    EXPECT_EQ(first->bus, 0);
    EXPECT_TRUE(first->keyframe) << "the newly watched program began with a delta frame";
    EXPECT_EQ(count_occurrences(engine.process->out(), program_on), 1u);

    program_only.close();
    EXPECT_TRUE(support::wait_until([&] { return count_occurrences(engine.process->out(), program_off) == 1; }, 20s,
                                    50ms))
        << "the program went on being encoded after its last browser left";
    // The preview's browser is still served, and its bus was never stopped.
    for (int read = 0; read < 5; ++read) {
        const auto packet = preview_only.next(20s);
        ASSERT_TRUE(packet.has_value()) << "the preview stream stopped with the program";
        EXPECT_EQ(packet->bus, 1);
    }
    EXPECT_EQ(count_occurrences(engine.process->out(), "[H264] main pvw has no viewer"), 0u);
    preview_only.close();
}

// The size a browser is told before the first picture is the size the
// pictures decode to, whatever the composition's shape: a 16:9 program; a
// tall one whose exact width at 540 lines is odd; one so wide that the
// stream is capped at 1280.
TEST(PreviewStream, PicturesHaveTheAnnouncedSize) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {{1920, 1080}, {640, 1000}, {3000, 640}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height));
        HeadlessEngine engine(small_composition(30.0, test.width, test.height));
        ASSERT_TRUE(await_connectable(engine.web_port, 20s));
        Viewer viewer;
        ASSERT_TRUE(viewer.start(engine.web_port));
        for (int read = 0; read < 60 && !(viewer.latest(0) && viewer.latest(1)); ++read) {
            ASSERT_TRUE(viewer.next(20s).has_value()) << "the stream went quiet";
        }
        for (const std::uint8_t bus : {0, 1}) {
            const char* name = bus == 0 ? "pgm" : "pvw";
            ASSERT_TRUE(viewer.config().contains(name)) << "no size announced for " << name;
            const json& announced = viewer.config().at(name);
            ASSERT_TRUE(viewer.latest(bus).has_value()) << "bus " << int{bus} << " showed no picture";
            EXPECT_EQ(viewer.latest(bus)->width, announced.value("width", 0)) << "bus " << int{bus};
            EXPECT_EQ(viewer.latest(bus)->height, announced.value("height", 0)) << "bus " << int{bus};
        }
        viewer.close();
    }
}

}  // namespace
