// The settings document's JSON form: what it accepts, what it refuses with
// which message, and that what it writes reads back.
#include <gtest/gtest.h>

#include "settings/app_settings.hpp"
#include "settings/document_cleaning.hpp"

namespace {

using settings::AppSettings;

constexpr const char* kAirPlay =
    R"({"resolution": "1920x1080@30", "enable_h265": true, "enable_hls": false, "auto_start": true})";

// A document with the two required members and `rest` appended inside it.
std::string document(const std::string& composition, const std::string& rest = "") {
    std::string text = "{\"airplay\": ";
    text += kAirPlay;
    text += ", \"composition\": ";
    text += composition;
    text += rest;
    text += "}";
    return text;
}

const std::string kComposition = R"({"target_fps": 60, "width": 1920, "height": 1080})";

TEST(AppSettingsJson, RefusedDocumentsNameTheFault) {
    const struct {
        std::string text;
        const char* message_start;
    } cases[] = {
        {document(R"({"target_fps": 60, "width": 2.5, "height": 1080})"),
         "invalid type: floating point `2.5`, expected u32"},
        {document(R"({"target_fps": 60, "width": -1, "height": 1080})"), "invalid value: integer `-1`, expected u32"},
        {document(R"({"target_fps": 60, "width": 4294967296, "height": 1080})"),
         "invalid value: integer `4294967296`, expected u32"},
        {document(R"({"target_fps": 60, "width": 1920})"), "missing field `height`"},
        {document(kComposition, R"(, "composition": {})"), "duplicate field `composition`"},
        {document(kComposition, R"(, "multiviewer_screens": {"multiviewer": 5})"),
         "invalid type: integer `5`, expected struct PersistedMultiviewerScreen"},
        {document(kComposition, R"(, "multiviewer_screens": {"multiviewer": {"pgm_note": 1}})"),
         "invalid type: integer `1`, expected a string"},
        {document(kComposition, R"(, "switcher_screens": "main")"), "invalid type: string \"main\", expected a sequence"},
        {document(kComposition, R"(, "outputs": [{"screen_id": "main"}])"), "missing field `outputs`"},
        // Counted as the reader reaches the missing composition, after the defaulted names.
        {std::string("[") + kAirPlay + "]", "invalid length 2, expected struct AppSettings with 14 elements"},
    };
    for (const auto& c : cases) {
        auto read = settings::app_settings_from_text(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_TRUE(read.error().starts_with(c.message_start)) << read.error();
        EXPECT_NE(read.error().find(" at line "), std::string::npos) << read.error();
    }
}

TEST(AppSettingsJson, ArrayFormAndUnknownKeysAreAccepted) {
    const std::string positional = std::string("[") + kAirPlay + R"(, {"tv": "Lobby"}, [50, 1280, 720], ["main", "cam"]])";
    auto read = settings::app_settings_from_text(positional);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->composition, (settings::CompositionSettings{50.0, 1280, 720}));
    EXPECT_EQ(read->switcher_screens, (std::vector<std::string>{"main", "cam"}));
    EXPECT_EQ(read->airplay_receiver_names.at("tv"), "Lobby");
    EXPECT_EQ(read->screen_labels, settings::default_screen_labels());

    auto with_unknown = settings::app_settings_from_text(document(kComposition, R"(, "future_member": [1, {"x": null}])"));
    ASSERT_TRUE(with_unknown) << with_unknown.error();
    EXPECT_EQ(*with_unknown, AppSettings{});
}

TEST(AppSettingsJson, MultiviewerLayoutsAreAlwaysWrittenWhole) {
    auto read = settings::app_settings_from_text(document(kComposition, R"(, "multiviewer_screens": {"multiviewer": {}})"));
    ASSERT_TRUE(read) << read.error();
    const std::string text = settings::app_settings_to_text(*read);
    EXPECT_NE(text.find("\"multiviewer\": {\n      \"pgm_layers\": [],\n      \"pgm_note\": null\n    }"),
              std::string::npos)
        << text;

    AppSettings with_layers;
    with_layers.switcher_screens = {"main", "multiviewer_1"};
    with_layers.multiviewer_screens["multiviewer_1"].pgm_layers.resize(2);
    with_layers.multiviewer_screens["multiviewer_1"].pgm_layers[1].id = "layer-2";
    with_layers.multiviewer_screens["multiviewer_1"].pgm_note = "Stage left";
    auto round_trip = settings::app_settings_from_text(settings::app_settings_to_text(with_layers));
    ASSERT_TRUE(round_trip) << round_trip.error();
    EXPECT_EQ(*round_trip, with_layers);
}

TEST(AppSettingsJson, OlderOutputFormsReadIntoTheCurrentOnes) {
    // An output from before canvas mappings had regions, on the screen's old name.
    const std::string outputs = R"(, "outputs": [{"screen_id": "Default", "outputs": [
        {"id": "wall", "output_type": "ndi", "enabled": true, "device_id": "Wall",
         "mapping": {"output_size": [3840, 1080], "source_rect": [0, 0, 1920, 1080]}}]}])";
    auto read = settings::app_settings_from_text(document(kComposition, outputs));
    ASSERT_TRUE(read) << read.error();
    settings::clean_loaded_settings(*read);

    ASSERT_EQ(read->outputs.size(), 1u);
    EXPECT_EQ(read->outputs[0].screen_id, "main");
    const settings::OutputMapping& mapping = read->outputs[0].outputs.at(0).mapping;
    EXPECT_EQ(mapping.canvas_size, (std::array<std::uint32_t, 2>{3840, 1080}));
    ASSERT_EQ(mapping.regions.size(), 1u);
    EXPECT_EQ(mapping.regions[0].source_rect, (std::array<std::uint32_t, 4>{0, 0, 1920, 1080}));
    EXPECT_EQ(mapping.regions[0].dest_size, (std::array<std::uint32_t, 2>{3840, 1080}));

    const std::string written = settings::app_settings_to_text(*read);
    EXPECT_EQ(written.find("output_size"), std::string::npos);
    auto again = settings::app_settings_from_text(written);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *read);
}

}  // namespace
