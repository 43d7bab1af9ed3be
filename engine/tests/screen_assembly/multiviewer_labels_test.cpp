// The names on multiviewer tiles.
#include <gtest/gtest.h>

#include "screen_assembly/multiviewer_labels.hpp"

namespace screen_assembly {
namespace {

namespace src = compositor::source_kinds;

TEST(MultiviewerLabels, ShortLabels) {
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases{
        {"  Camera 1  ", 24, "Camera 1"},
        {"  Camera 1  ", 10, "Camera 1..."},  // the trimmed line fits, the whole text does not
        {thirty, 24, thirty.substr(0, 24) + "..."},
        {"", 24, "Source"},
        {"   ", 24, "Source"},
        {"First\r\nSecond", 20, "First"},
        {"First\r\nSecond", 10, "First..."},
        {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t..."},  // characters, not bytes
    };
    for (const auto& [text, limit, expected] : cases) EXPECT_EQ(short_multiviewer_label(text, limit), expected) << text;
}

TEST(MultiviewerLabels, DefaultScreenNames) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"MAIN", "LED"},          {"Multiviewer", "Multiviewer"}, {"Multiviewer_02", "Multiviewer 2"},
        {"multiviewer_0", "Multiviewer"}, {"multiviewer_x", "Multiviewer"}, {"Screen3", "Screen 3"},
        {"screen+7", "Screen 7"}, {"screen_3", "screen_3"},      {"screen99999999999", "screen99999999999"},
        {"  stage  ", "stage"},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(default_screen_display_label(id), expected) << id;
}

TEST(MultiviewerLabels, SourceLabels) {
    const ScreenLabels labels{{"main", "LED"}, {"screen2", "   "}, {"stage", " Stage Left "}};
    const auto screen = [](std::string id, std::string bus) {
        src::Screen s;
        s.source_screen_id = std::move(id);
        s.source_bus = std::move(bus);
        return compositor::LayerSource(s);
    };
    src::Pixelhue guid;
    guid.preset_name = " ";
    guid.preset_guid = "g-1";
    src::Pixelhue host;
    host.host = "10.0.0.5";
    src::Timer timer;
    timer.mode = "countdown";
    const std::vector<std::pair<compositor::LayerSource, std::string>> cases{
        {src::Solid{}, "Solid"},
        {src::Video{"clip.mov"}, "Video clip.mov"},
        {screen("main", "pgm"), "Screen LED:PGM"},
        {screen("stage", "mix"), "Screen Stage Left:MIX"},
        {screen("screen2", "pvw"), "Screen Screen 2:PVW"},
        {guid, "Pixelhue g-1"},
        {host, "Pixelhue 10.0.0.5"},
        {src::Pixelhue{}, "Pixelhue Source"},
        {timer, "Timer countdown"},
        {src::OrvaneDisplay{"ovdisp_cam"}, "Display ovdisp_cam"},
        {src::Stroboscope{}, "Strobe"},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(multiviewer_source_label(source, labels, nullptr), expected) << expected;
    }
}

TEST(MultiviewerLabels, StreamNameCleanUp) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Studio Cam (LX H264)", "Studio Cam"},
        {"Studio Cam - udp-h264", "Studio Cam"},
        {"Studio Cam tcp |", "Studio Cam"},
        {"|:-", "Orvane Stream"},
        {"h264", "h264"},
        {"  ", "Orvane Stream"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(clean_orvane_stream_name(name, "Orvane Stream"), expected) << name;
}

TEST(MultiviewerLabels, DisplayLinkLabelsFromLayerNames) {
    EXPECT_EQ(orvane_stream_label_from_names("l", {"Cam (LX H264)", "s", "h264", "udp"}), "Cam (LX H264)");
    EXPECT_EQ(orvane_stream_label_from_names("l", {"Cam udp", "s", "prores422hq", "udp"}), "Cam (HX)");
    EXPECT_EQ(orvane_stream_label_from_names("l", {"Cam", "s1", "", "udp"}), "Cam");
    EXPECT_EQ(orvane_stream_label_from_names("layer-9", {" ", " ", "", ""}), "layer-9");
}

TEST(MultiviewerLabels, LayerIdsFromStreams) {
    EXPECT_EQ(orvane_layer_id_from_stream("cam 1/a", "h", 1, std::nullopt), "ovdisp_cam_1_a");
    EXPECT_EQ(orvane_layer_id_from_stream("", "my host", 60000, std::nullopt), "ovdisp_my_host_60000_0");
    EXPECT_EQ(orvane_layer_id_from_stream("caf\xC3\xA9", "h", 1, 3), "ovdisp_caf_");
}

}  // namespace
}  // namespace screen_assembly
