#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "headless_engine.hpp"
#include "switcher/switcher.hpp"

// An engine flooded with layers and cuts over its control connection still
// serves, keeps every bus within its bound, and ends in order on SIGTERM.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
using nlohmann::json;
using support::LineClient;

constexpr int kLayerAdds = 12000;
constexpr int kAddsPerCut = 5;
constexpr std::int64_t kLastPing = 1'000'000;

std::string flood_text() {
    const std::string add_tail =
        R"(,"cmd":"layer.add","screen_id":"main","bus":"pvw","source":{"type":"solid","color":[1,0,0,1]}})";
    std::string text;
    for (int i = 1; i <= kLayerAdds; ++i) {
        text += "{\"message_id\":" + std::to_string(i) + add_tail + "\n";
        if (i % kAddsPerCut == 0) {
            // Copies preview to program, so both buses fill up while the
            // preview keeps growing only by the adds.
            text += "{\"cmd\":\"switcher.cut\",\"screen_id\":\"main\",\"swap\":false,\"message_id\":" +
                    std::to_string(kLayerAdds + i) + "}\n";
        }
    }
    text += "{\"cmd\":\"engine.ping\",\"message_id\":" + std::to_string(kLastPing) + "}\n";
    return text;
}

TEST(ShutdownUnderLoad, FloodOfLayersAndCutsIsBoundedAndSigtermStillEndsTheEngine) {
    HeadlessEngine engine(small_composition(30.0, 1280, 720));
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    LineClient client(engine.control_port);
    ASSERT_TRUE(client.connected());

    // Sent from a thread while this one reads, so neither side's buffers
    // can stall the other.
    const std::string text = flood_text();
    std::thread sender([&client, &text] { client.send(text); });

    std::size_t added = 0;
    std::size_t refused_full = 0;
    std::size_t other_add_replies = 0;
    std::size_t cut_ok = 0;
    bool pinged = false;
    const std::string full_message = "Failed to add layer: bus 'pvw' of screen 'main' already holds " +
                                     std::to_string(switcher::kMaxLayersPerBus) +
                                     " layers, the most one bus can hold";
    while (!pinged) {
        auto reply = await_json(client, is_reply, 120s);
        if (!reply) break;
        const auto id = reply->value("message_id", std::int64_t{-1});
        const std::string type = reply->value("type", "");
        if (id == kLastPing) {
            pinged = type == "pong";
        } else if (id >= 1 && id <= kLayerAdds) {
            if (type == "layer_added") {
                ++added;
            } else if (type == "error" && reply->value("message", "") == full_message) {
                ++refused_full;
            } else {
                ++other_add_replies;
            }
        } else if (type == "ok") {
            ++cut_ok;
        }
    }
    sender.join();
    ASSERT_TRUE(pinged) << "the engine stopped answering during the flood";
    EXPECT_EQ(added, switcher::kMaxLayersPerBus);
    EXPECT_EQ(refused_full, kLayerAdds - switcher::kMaxLayersPerBus);
    EXPECT_EQ(other_add_replies, 0u);
    EXPECT_EQ(cut_ok, static_cast<std::size_t>(kLayerAdds / kAddsPerCut));

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(90s), 0);
    const std::string out = engine.process->out();
    EXPECT_NE(out.find("Received signal 15, shutting down gracefully..."), std::string::npos);
    EXPECT_NE(out.find("[Engine] \u2713 Shutdown complete"), std::string::npos);
    EXPECT_EQ(out.find("Cleanup did not finish"), std::string::npos);
}

}  // namespace
