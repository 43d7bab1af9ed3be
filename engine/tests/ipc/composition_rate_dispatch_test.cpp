// The composition rate reaches the running outputs: a rate set for a screen
// is global and paces the output manager, one sent by an internal preview
// screen is not, and a saved settings document sets the rate and the
// outputs' frame-lock mode at once.
#include <string>

#include "dispatch_fixture.hpp"
#include "engine_state/devices.hpp"
#include "outputs/output_manager.hpp"

namespace dispatch_test {
namespace {

class CompositionRate : public DispatchTest {
protected:
    CompositionRate() { state->devices->output_manager.write()->emplace(30.0); }
    ~CompositionRate() override { outputs::set_output_frame_lock_mode(false); }

    double output_fps() const { return (*state->devices->output_manager.read())->target_fps(); }
    double composition_fps() const { return *state->compositions.composition_fps.read(); }
};

TEST_F(CompositionRate, OnlyARateFromARealScreenIsGlobal) {
    struct RateCase {
        const char* command;
        const char* message;
        double fps_after;  // of the composition and of the outputs
    };
    const RateCase cases[] = {
        {R"({"cmd":"composition.set","screen_id":"side","width":1280,"height":720})",
         "Composition for 'side' set to 1280x720 @ 60 fps", 60.0},
        {R"({"cmd":"composition.set","screen_id":"side","width":1280,"height":720,"target_fps":59.94})",
         "Composition for 'side' set to 1280x720 @ 59.94 fps (global updated)", 59.94},
        {R"({"cmd":"composition.set","screen_id":"__grid_preview_g","width":1280,"height":720,"target_fps":24})",
         "Composition for '__grid_preview_g' set to 1280x720 @ 59.94 fps", 59.94},
        {R"({"cmd":"composition.set","width":1920,"height":1080,"target_fps":120})",
         "Composition for 'main' set to 1920x1080 @ 120 fps (global updated)", 120.0},
        {R"({"cmd":"composition.set","width":1920,"height":1080,"target_fps":121})", "Invalid FPS. Must be 24-120",
         120.0},
    };
    // The default document composes at 60 while the outputs were made at 30.
    ASSERT_EQ(composition_fps(), 60.0);
    for (const RateCase& c : cases) {
        EXPECT_EQ(message_of(run(c.command)), c.message) << c.command;
        EXPECT_EQ(composition_fps(), c.fps_after) << c.command;
        if (c.fps_after != 60.0) {
            EXPECT_EQ(output_fps(), c.fps_after) << c.command;
        }
    }
    // Every screen profile in memory follows the global rate, the preview
    // screen's included.
    const auto profiles = state->compositions.screen_compositions.read();
    for (const char* id : {"side", "__grid_preview_g", "main"}) {
        ASSERT_TRUE(profiles->contains(id)) << id;
        EXPECT_EQ(profiles->at(id).target_fps, 120.0) << id;
    }
    EXPECT_EQ(profiles->at("__grid_preview_g").width, 1280u);
}

TEST_F(CompositionRate, ASavedDocumentSetsTheRateAndTheFrameLockOfTheOutputs) {
    nlohmann::json document = run(R"({"cmd":"settings.get"})").at("settings");
    document["composition"]["target_fps"] = 240.0;
    document["output_frame_lock_mode"] = true;
    const nlohmann::json save = {{"cmd", "settings.save"}, {"settings", document}};
    EXPECT_EQ(message_of(run(save.dump())), "Settings saved successfully");
    EXPECT_EQ(composition_fps(), 120.0);
    EXPECT_EQ(output_fps(), 120.0);
    EXPECT_TRUE(outputs::output_frame_lock_mode());
}

}  // namespace
}  // namespace dispatch_test
