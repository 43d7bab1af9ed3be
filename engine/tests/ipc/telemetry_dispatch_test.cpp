#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dispatch_fixture.hpp"
#include "engine_state/devices.hpp"
#include "outputs/output_manager.hpp"
#include "switcher/switcher.hpp"

// The engine-wide commands on a real engine state: the outputs the output
// manager holds, the output window requests, and the telemetry snapshot.

namespace dispatch_test {
namespace {

settings::OutputConfig output_config(std::string id, settings::OutputType type, std::optional<std::string> name,
                                     bool enabled = true) {
    settings::OutputConfig config;
    config.id = std::move(id);
    config.output_type = type;
    config.friendly_name = std::move(name);
    config.enabled = enabled;
    config.mapping.canvas_size = {1280, 720};
    return config;
}

class EngineWideCommands : public DispatchTest {
protected:
    void add_outputs(const std::vector<settings::OutputConfig>& configs) {
        auto manager = state->devices->output_manager.write();
        manager->emplace(60.0);
        for (const auto& config : configs) {
            ASSERT_TRUE((*manager)->create_output(config).has_value());
        }
    }
};

TEST_F(EngineWideCommands, OutputsListShowsEveryOutputTheManagerHolds) {
    EXPECT_EQ(run(R"({"cmd":"outputs.list"})"), nlohmann::json::parse(R"({"type":"outputs_list","outputs":[]})"));
    add_outputs({output_config("wall", settings::OutputType::Display, std::nullopt),
                 output_config("ndi-1", settings::OutputType::Ndi, " Main ", false),
                 output_config("deck", settings::OutputType::Blackmagic, std::nullopt)});
    const std::string text =
        *ipc::serialize_response_for_client(ipc::handle_command(R"({"cmd":"outputs.list","message_id":4})", *state,
                                                                ipc::CommandHooks{}),
                                            4);
    EXPECT_EQ(text,
              R"({"message_id":4,"outputs":[)"
              R"({"active":true,"fullscreen":false,"height":720,"id":"deck","output_type":"DeckLink","width":1280},)"
              R"({"active":false,"fullscreen":false,"height":720,"id":"ndi-1","output_type":"NDI","width":1280},)"
              R"({"active":true,"fullscreen":true,"height":720,"id":"wall","output_type":"Display","width":1280}],)"
              R"("type":"outputs_list"})");
}

TEST_F(EngineWideCommands, OutputWindowCommandsQueueOneRequestEach) {
    struct Case {
        std::string line;
        std::string message;
        outputs::OutputRequest queued;
    };
    const Case cases[] = {
        {R"({"cmd":"output.create","output_id":"w1","width":800,"height":600})",
         "Output creation requested (macOS only)", {outputs::CreateWindowRequest{"w1", 800, 600, false, std::nullopt}}},
        {R"({"cmd":"output.create","output_id":"w2","width":0,"height":0,"fullscreen":true,"display_index":1})",
         "Output creation requested (macOS only)", {outputs::CreateWindowRequest{"w2", 0, 0, true, 1}}},
        {R"({"cmd":"output.destroy","output_id":"w1"})", "Output destruction requested (macOS only)",
         {outputs::DisableWindowRequest{"w1", std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const nlohmann::json reply = run(c.line);
        EXPECT_EQ(reply["type"], "ok");
        EXPECT_EQ(message_of(reply), c.message);
        EXPECT_EQ(state->devices->output_requests.take_all(), std::vector<outputs::OutputRequest>{c.queued});
    }
}

TEST_F(EngineWideCommands, TelemetryOfAnIdleEngineHasNoEmptyListsAndPrimesTheCpuReading) {
    *state->compositions.composition_size.write() = {1920, 1080};
    *state->compositions.composition_fps.write() = 50.0;
    const std::string text = *ipc::serialize_response_for_client(
        ipc::handle_command(R"({"cmd":"telemetry.subscribe","message_id":9})", *state, ipc::CommandHooks{}), 9);
    EXPECT_EQ(text.rfind(R"({"adapter":"","backend":"","capabilities":{"max_layers":16,"max_outputs":4,)"
                         R"("max_resolution":16384,"tier":"desktop"},"composition_height":1080,)"
                         R"("composition_width":1920,"dropped_frames":0,"fps":0.0,"frame_time_ms":0.0,)"
                         R"("message_id":9,"output_count":0,"system_info":{)",
                         0),
              0u)
        << text;
    const nlohmann::json first = nlohmann::json::parse(text);
    for (const char* absent : {"video_status", "timeline_playback", "video_playback_metrics", "shader_status",
                               "touch_status", "audio_levels"}) {
        EXPECT_FALSE(first.contains(absent)) << absent;
    }
    EXPECT_EQ(first["type"], "telemetry");
    EXPECT_EQ(first["target_fps"], 50.0);
    const nlohmann::json& system = first["system_info"];
    EXPECT_FALSE(system.contains("cpu_load_percent")) << "the first reading only primes the history";
    EXPECT_FALSE(system.contains("input_streams"));
    EXPECT_FALSE(system.contains("output_streams"));
    EXPECT_EQ(system["target_fps"], 50.0);
    EXPECT_EQ(system["render_fps"], 0.0);
    EXPECT_EQ(system["render_dropped_frames"], 0);
    EXPECT_EQ(system["output_frame_lock_mode"], false);
    EXPECT_TRUE(system.contains("gpu_load_percent"));

    const nlohmann::json second = run(R"({"cmd":"telemetry.subscribe"})");
    ASSERT_TRUE(second["system_info"].contains("cpu_load_percent"));
    EXPECT_GE(second["system_info"]["cpu_load_percent"].get<double>(), 0.0);

    // A rate that is not a number is written null, never as a bare NaN.
    state->status.telemetry.write()->set_fps(std::numeric_limits<double>::quiet_NaN());
    const nlohmann::json third = run(R"({"cmd":"telemetry.subscribe"})");
    EXPECT_TRUE(third["fps"].is_null()) << third.dump();
    EXPECT_FALSE(third["system_info"].contains("render_fps"));
}

TEST_F(EngineWideCommands, TelemetryCarriesPlayersLayersMetricsAndNetworkOutputs) {
    add_outputs({output_config("wall", settings::OutputType::Display, "Wall"),
                 output_config("ndi-1", settings::OutputType::Ndi, " Main "),
                 output_config("rec", settings::OutputType::Record, std::nullopt)});
    {
        engine::CachedVideoInfo clip;
        clip.duration_seconds = 10.0;
        clip.position_seconds = 2.5;
        clip.seek_in = 1.0;
        (*state->media.video_info_cache.write())["clip"] = clip;
        auto metrics = state->media.video_playback_metrics.write();
        for (const char* id : {"clip-b", "clip-a"}) {
            ipc::VideoPlaybackMetricsInfo record;
            record.video_id = id;
            (*metrics)[id] = record;
        }
    }
    {
        auto switcher = state->switching.switcher.write();
        switcher::Screen* main = switcher->get_screen("main");
        ASSERT_NE(main, nullptr);
        main->pvw.add_layer_with_id("S1", compositor::LayerSource::Shader{"plasma", "i1", {}});
        main->pgm.add_layer_with_id("T1", compositor::LayerSource::Touch{"scene.tox", {}});
        main->pgm.add_layer_with_id("V1", compositor::LayerSource::Video{"clip"});
    }
    const nlohmann::json reply = run(R"({"cmd":"telemetry.subscribe"})");
    EXPECT_EQ(reply["video_status"], nlohmann::json::parse(R"([{"video_id":"clip","current_time":2.5,"duration":10.0,
        "is_playing":false,"play_direction":1,"playback_mode":"loop","seek_in":1.0,"seek_out":null}])"));
    ASSERT_EQ(reply["video_playback_metrics"].size(), 2u);
    EXPECT_EQ(reply["video_playback_metrics"][0]["video_id"], "clip-a");
    EXPECT_EQ(reply["video_playback_metrics"][1]["video_id"], "clip-b");
    EXPECT_EQ(reply["shader_status"], nlohmann::json::parse(R"([{"screen_id":"main","bus":"pvw","layer_id":"S1",
        "shader_id":"plasma","instance_id":"i1","inputs":{}}])"));
    EXPECT_EQ(reply["touch_status"], nlohmann::json::parse(R"([{"screen_id":"main","bus":"pgm","layer_id":"T1",
        "tox_id":"scene.tox","inputs":{}}])"));
    // Only the network output is a stream; display and recording outputs are not.
    EXPECT_EQ(reply["system_info"]["output_streams"],
              nlohmann::json::parse(R"j([{"id":"ndi-1","name":"ndi-1 (Main)","kind":"ndi_output","mbps":0.0}])j"));
    EXPECT_EQ(reply["system_info"]["outgoing_mbps"], 0.0);
    EXPECT_EQ(reply["output_count"], 0) << "the collector's count, which nothing fills";
}

// While the snapshot samples the GPU (and after it the managers), the frame
// loop must be able to record a frame and apply a new composition size.
TEST_F(EngineWideCommands, TelemetrySamplesWithoutHoldingTheCollectorOrCompositionSize) {
    bool sampled = false;
    bool collector_free = false;
    bool size_free = false;
    *state->status.gpu_utilization_percent.write() = [&] {
        sampled = true;
        collector_free = state->status.telemetry.try_write().has_value();
        size_free = state->compositions.composition_size.try_write().has_value();
        return 12.5;
    };
    const nlohmann::json reply = run(R"({"cmd":"telemetry.subscribe"})");
    ASSERT_TRUE(sampled);
    EXPECT_TRUE(collector_free);
    EXPECT_TRUE(size_free);
    EXPECT_EQ(reply["system_info"]["gpu_load_percent"], 12.5);
}

}  // namespace
}  // namespace dispatch_test
