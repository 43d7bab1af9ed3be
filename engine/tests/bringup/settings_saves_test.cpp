#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "headless_engine.hpp"
#include "support/ended_process.hpp"

// The settings file through a show: a burst of multiviewer edits ends with
// the last layout on disk after a few writes, and what a killed save left
// behind is gone after the next start.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using support::ended_process_id;
using nlohmann::json;
using support::LineClient;

constexpr std::string_view kSavedMark = "[Settings] \u2713 Saved to: ";

TEST(SettingsSaves, APatchBurstOnAMultiviewerEndsWithTheLastLayoutOnDiskInFewWrites) {
    settings::AppSettings document = small_composition(30.0, 640, 360);
    document.switcher_screens = {"main", "multiviewer"};
    fs::path stale;
    HeadlessEngine engine(document, [&stale](const fs::path& home) {
        stale = settings::AppSettings::settings_dir(home) / ("settings.json.tmp-" + std::to_string(ended_process_id()));
        std::ofstream(stale) << R"({"airplay":)";
    });
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    EXPECT_FALSE(fs::exists(stale)) << "a killed save's temporary file outlived the start";
    EXPECT_NE(engine.process->out().find("[Settings] Removed stale temporary file: \"" + stale.string() + "\""),
              std::string::npos);
    LineClient client(engine.control_port);
    ASSERT_TRUE(client.connected());
    const std::size_t saves_before = count_occurrences(engine.process->out(), kSavedMark);

    json add = {{"cmd", "layer.add"},
                {"screen_id", "multiviewer"},
                {"bus", "pgm"},
                {"source", {{"type", "solid"}, {"color", {0, 0, 1, 1}}}}};
    ASSERT_EQ(send_command(client, add, 1).value("layer_id", ""), "L1");

    // Sent in one go, as a fader dragged in a browser sends them.
    constexpr int kPatches = 200;
    std::string burst;
    for (int i = 1; i <= kPatches; ++i) {
        json patch = {{"cmd", "layer.patch"},
                      {"screen_id", "multiviewer"},
                      {"bus", "pgm"},
                      {"layer_id", "L1"},
                      {"patch", {{"opacity", i / 256.0}}},
                      {"message_id", 1 + i}};
        burst += patch.dump() + "\n";
    }
    ASSERT_TRUE(client.send(burst));
    int answered = 0;
    while (answered < kPatches) {
        auto reply = await_json(client, is_reply, 30s);
        ASSERT_TRUE(reply.has_value()) << "only " << answered << " patches answered";
        EXPECT_EQ(reply->value("type", ""), "ok") << reply->dump();
        ++answered;
    }

    engine.process->send(SIGTERM);
    ASSERT_EQ(engine.process->wait_exit(30s), 0);
    const std::size_t writes = count_occurrences(engine.process->out(), kSavedMark) - saves_before;
    EXPECT_GE(writes, 1u);
    EXPECT_LT(writes, static_cast<std::size_t>(kPatches / 2)) << "every patch wrote the whole document";

    std::ostringstream sink;
    auto saved = settings::AppSettings::load(engine.home, settings::SettingsLog{sink, sink});
    ASSERT_TRUE(saved.has_value()) << saved.error();
    ASSERT_EQ(saved->multiviewer_screens.count("multiviewer"), 1u);
    const auto& layers = saved->multiviewer_screens.at("multiviewer").pgm_layers;
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].opacity, static_cast<float>(kPatches / 256.0));
}

}  // namespace
