#include <gtest/gtest.h>

#include "frame_loop/output_windows.hpp"
#include "settings/app_settings.hpp"

namespace {

using outputs::AttachedDisplay;

settings::OutputConfig display_output(std::string id, std::string device_id,
                                      std::optional<std::uint32_t> display_system_id = std::nullopt,
                                      bool enabled = true) {
    settings::OutputConfig output;
    output.id = std::move(id);
    output.output_type = settings::OutputType::Display;
    output.device_id = std::move(device_id);
    output.display_system_id = display_system_id;
    output.enabled = enabled;
    return output;
}

TEST(DisplayTarget, ResolvesByDisplayIdThenScreenIndexThenDisplayIdInTheDeviceId) {
    const std::vector<AttachedDisplay> displays{{0, 101}, {1, 202}};
    struct Case {
        std::string name;
        std::string device_id;
        std::optional<std::uint32_t> display_system_id;
        std::optional<outputs::ResolvedDisplayTarget> expected;
        std::string error;
    };
    const std::vector<Case> cases{
        {"display id wins", "0", 202, outputs::ResolvedDisplayTarget{1, 202}, ""},
        {"display id gone", "0", 999, std::nullopt, "Configured display ID 999 is not currently connected"},
        {"screen index", "1", std::nullopt, outputs::ResolvedDisplayTarget{1, 202}, ""},
        {"display id as device id", "101", std::nullopt, outputs::ResolvedDisplayTarget{0, 101}, ""},
        {"unknown", "HDMI-1", std::nullopt, std::nullopt, "Display target 'HDMI-1' is not currently connected"},
    };
    for (const Case& test : cases) {
        const auto resolved = outputs::resolve_display_target(test.device_id, test.display_system_id, displays);
        if (test.expected) {
            ASSERT_TRUE(resolved.has_value()) << test.name;
            EXPECT_EQ(*resolved, *test.expected) << test.name;
        } else {
            ASSERT_FALSE(resolved.has_value()) << test.name;
            EXPECT_EQ(resolved.error(), test.error) << test.name;
        }
    }
    EXPECT_EQ(outputs::resolve_display_target("0", std::nullopt, {}).error(),
              "No macOS displays are currently available");
}

TEST(OutputWindows, ClosedScreenDisablesItsEnabledDisplayOutputsOnceEach) {
    settings::AppSettings document;
    settings::ScreenOutputSettings main;
    main.screen_id = "main";
    main.outputs = {display_output("b", "1"), display_output("a", "0", 202), display_output("off", "1", {}, false)};
    settings::ScreenOutputSettings second;
    second.screen_id = "second";
    second.outputs = {display_output("b", "1")};
    document.outputs = {main, second};
    const std::vector<AttachedDisplay> displays{{0, 101}, {1, 202}};
    // "a" names display 202, which is screen 1; "b" is listed under two screens.
    EXPECT_EQ(engine::display_outputs_on_screens(document, {1}, displays), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(engine::display_outputs_on_screens(document, {0}, displays), std::vector<std::string>{});
    // Without displays the device id still names the screen.
    EXPECT_EQ(engine::display_outputs_on_screens(document, {1}, {}), std::vector<std::string>{"b"});
    EXPECT_EQ(engine::quoted_id_list({"a", "b"}), "[\"a\", \"b\"]");
}

TEST(OutputManager, EnablingAnUnknownOutputFails) {
    outputs::OutputManager manager(60.0);
    EXPECT_EQ(manager.set_output_enabled("x", false).error(), "Output 'x' not found");
    ASSERT_TRUE(manager.create_output(display_output("x", "0")).has_value());
    ASSERT_TRUE(manager.set_output_enabled("x", false).has_value());
    EXPECT_FALSE(manager.find_output("x")->enabled);
}

}  // namespace
