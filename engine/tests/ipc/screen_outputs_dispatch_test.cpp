#include <ostream>

#include "dispatch_fixture.hpp"
#include "engine_state/devices.hpp"
#include "outputs/output_manager.hpp"
#include "switcher/switcher.hpp"

// The running outputs' canvas regions follow a screen that is renamed, and
// fall back to "main" when it is deleted; outputs that never showed it are
// left alone.

namespace dispatch_test {
namespace {

using Screens = std::vector<std::optional<std::string>>;

settings::OutputConfig output(std::string id, const Screens& screens) {
    settings::OutputConfig config;
    config.id = std::move(id);
    config.mapping.regions.clear();
    for (const auto& screen : screens) {
        settings::OutputRegion region;
        region.source_screen = screen;
        config.mapping.regions.push_back(region);
    }
    return config;
}

struct OutputCase {
    const char* name;
    std::string command;
    std::string reply_type;
    Screens wall_after;  // the output that showed "side" twice
};
void PrintTo(const OutputCase& test_case, std::ostream* out) { *out << test_case.name; }

class ScreenOutputs : public DispatchTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ScreenOutputs, RegionsFollowTheScreen) {
    state->switching.switcher.write()->create_screen("side");
    const Screens wall{"side", "main", std::nullopt, "side"};
    const Screens foyer{"main", "sides"};
    {
        auto manager = state->devices->output_manager.write();
        manager->emplace(60.0);
        ASSERT_TRUE((*manager)->create_output(output("wall", wall)));
        ASSERT_TRUE((*manager)->create_output(output("foyer", foyer)));
    }

    EXPECT_EQ(run(GetParam().command)["type"], GetParam().reply_type);

    const auto manager = state->devices->output_manager.read();
    EXPECT_EQ(*(*manager)->find_output("wall"), output("wall", GetParam().wall_after));
    EXPECT_EQ(*(*manager)->find_output("foyer"), output("foyer", foyer));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenOutputs,
    ::testing::Values(
        OutputCase{"rename", R"({"cmd":"screen.rename","screen_id":" side","new_screen_id":"stage"})",
                   "screen_renamed", {"stage", "main", std::nullopt, "stage"}},
        OutputCase{"delete", R"({"cmd":"screen.delete","screen_id":"side "})", "screen_deleted",
                   {"main", "main", std::nullopt, "main"}},
        OutputCase{"refused_delete", R"({"cmd":"screen.delete","screen_id":"stage"})", "error",
                   {"side", "main", std::nullopt, "side"}}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dispatch_test
