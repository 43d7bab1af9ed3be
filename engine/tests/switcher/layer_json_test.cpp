// Switcher layers as the settings document, presets and replies carry them:
// eight required members, defaults for the rest, and a written form whose
// members, order and omissions are fixed.
#include <gtest/gtest.h>


#include <nlohmann/json.hpp>

#include "compositor/layer_source_json.hpp"
#include "effects/layer_effects_json.hpp"
#include "read_write.hpp"

namespace {

using compositor::LayerSource;
using switcher::Layer;
using switcher_test::Case;
using switcher_test::read_then_write;

const std::vector<std::string> kWrittenOrder = {
    "id", "z_order", "opacity", "blend_mode", "cut_fill_mask_layer_id", "transform", "source", "ndi_ptz_preset",
    "effects", "aspect_ratio", "lock_aspect_ratio", "transform_locked", "fit_mode", "crop", "flip",
    "playback_speed", "video_playback_mode", "video_start_policy", "shader_resolution", "restart_on_take",
    "seek_in", "seek_out", "timeline_enabled", "timeline_pre_fade", "timeline_fade_in", "timeline_hold",
    "timeline_fade_out_wait", "timeline_fade_out", "timeline_loop_mode", "timeline_trigger_on_take",
    "transition_pre_delay", "transition_fade_in", "transition_hold", "transition_fade_out_wait",
    "transition_fade_out", "timeline_transition_override", "pdf_page_fade_enabled", "pdf_page_fade_duration",
    "pdf_auto_advance_enabled", "pdf_auto_advance_interval", "pdf_playback_mode", "pdf_instance_id",
    "parameter_animations", "curve_editor"};

// Functions, not globals: the writers' member tables are themselves globals of
// other libraries, not yet built while this file's globals are initialised.
std::string transform_text() { return compositor::transform_to_text(compositor::Transform{}); }
std::string effects_text() { return effects::layer_effects_to_text(effects::LayerEffects{}); }
const std::string kSource = R"({"type":"solid","color":[0,0,0,1]})";

// The eight required members, with `extra` spliced in before the closing brace.
std::string minimal_object(const std::string& extra = "", const std::string& leave_out = "") {
    const std::pair<std::string, std::string> members[] = {
        {"id", R"("L1")"},         {"z_order", "0"},          {"opacity", "1"},
        {"transform", transform_text()}, {"source", kSource},       {"effects", effects_text()},
        {"aspect_ratio", "0"},     {"fit_mode", R"("fit")"},
    };
    std::string text = "{";
    for (const auto& [name, value] : members) {
        if (leave_out.find("," + name + ",") != std::string::npos) continue;
        if (text.size() > 1) text += ",";
        text += "\"" + name + "\":" + value;
    }
    if (!extra.empty()) text += (text.size() > 1 ? "," : "") + extra;
    return text + "}";
}

std::vector<std::string> written_members(const Layer& layer) {
    std::vector<std::string> names;
    for (const auto& member : json::parse_text(switcher::layer_to_text(layer)).members) names.push_back(member.key);
    return names;
}

std::vector<std::string> order_without(const std::vector<std::string>& left_out) {
    std::vector<std::string> names;
    for (const auto& name : kWrittenOrder)
        if (std::ranges::find(left_out, name) == left_out.end()) names.push_back(name);
    return names;
}

TEST(LayerJsonRead, AbsentMembersTakeTheirReadingDefaults) {
    Layer layer = switcher_test::read<Layer>(minimal_object());
    EXPECT_EQ(layer.timeline_fade_in, 1.0f);
    EXPECT_EQ(layer.timeline_fade_out, 1.0f);
    EXPECT_EQ(layer.transition_fade_in, 1.0f);
    EXPECT_EQ(layer.transition_fade_out, 0.0f);
    EXPECT_EQ(layer.timeline_loop_mode, "");
    EXPECT_EQ(layer.video_start_policy, "auto");
    EXPECT_EQ(layer.video_playback_mode, "loop");
    EXPECT_EQ(layer.pdf_playback_mode, "loop");
    EXPECT_EQ(layer.pdf_page_fade_duration, 0.3f);
    EXPECT_EQ(layer.pdf_auto_advance_interval, 5.0f);
    EXPECT_EQ(layer.playback_speed, 1.0f);
    EXPECT_TRUE(layer.restart_on_take);
    EXPECT_TRUE(layer.lock_aspect_ratio);
    EXPECT_TRUE(layer.timeline_trigger_on_take);
    EXPECT_EQ(layer.blend_mode, switcher::BlendMode::normal);
    EXPECT_EQ(layer.flip, switcher::FlipMode::off);
    EXPECT_EQ(layer.seek_in, std::nullopt);
    EXPECT_EQ(layer.pdf_instance_id, std::nullopt);
}

TEST(LayerJsonRead, RefusalsAndTolerances) {
    const Case cases[] = {
        {minimal_object("", ",fit_mode,"), "error: missing field `fit_mode`"},
        {minimal_object("", ",effects,aspect_ratio,"), "error: missing field `effects`"},
        {minimal_object("", ",id,"), "error: missing field `id`"},
        {minimal_object(R"("opacity":0.5)"), "error: duplicate field `opacity`"},
        {minimal_object(R"("playback_speed":null)"), "error: invalid type: null, expected f32"},
        {minimal_object(R"("z_order":2147483648)", ",z_order,"),
         "error: invalid value: integer `2147483648`, expected i32"},
        {minimal_object(R"("ndi_ptz_preset":256)"), "error: invalid value: integer `256`, expected u8"},
        {minimal_object(R"("fit_mode":"Fill")", ",fit_mode,"),
         "error: unknown variant `Fill`, expected one of `fit`, `fill`"},
        {"42", "error: invalid type: integer `42`, expected struct Layer"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<Layer>(c.input), c.expected) << c.input;
}

TEST(LayerJsonRead, ReadsWithoutNormalising) {
    const std::string tolerated[] = {
        minimal_object(R"("foo":{"bar":[1,2]})"),
        minimal_object(R"("seek_in":null)"),
    };
    const std::string plain = read_then_write<Layer>(minimal_object());
    for (const auto& text : tolerated) EXPECT_EQ(read_then_write<Layer>(text), plain) << text;

    Layer layer = switcher_test::read<Layer>(
        minimal_object(R"("video_start_policy":" MANUAL ","cut_fill_mask_layer_id":" L2 ","seek_out":2.5)"));
    EXPECT_EQ(layer.video_start_policy, " MANUAL ");
    EXPECT_EQ(layer.cut_fill_mask_layer_id, " L2 ");
    EXPECT_EQ(layer.seek_out, 2.5f);
}

TEST(LayerJsonRead, ArrayFormNeedsTheFirstThirteenPositions) {
    const std::string head = R"("L1",0,1,"normal",null,)" + transform_text() + "," + kSource + ",null," + effects_text() +
                             ",0,true,false";
    auto thirteen = json::from_text<Layer>("[" + head + R"(,"fill"])");
    ASSERT_TRUE(thirteen) << thirteen.error();
    EXPECT_EQ(thirteen->fit_mode, switcher::FitMode::fill);
    EXPECT_EQ(thirteen->timeline_fade_in, 1.0f);
    EXPECT_EQ(read_then_write<Layer>("[" + head + "]"),
              "error: invalid length 12, expected struct Layer with 44 elements");
}

TEST(LayerJsonWrite, UnsetMembersAreLeftOutExceptTheSeekPoints) {
    Layer layer = Layer::create("L1", 0, LayerSource::Solid{});
    EXPECT_EQ(written_members(layer),
              order_without({"cut_fill_mask_layer_id", "ndi_ptz_preset", "shader_resolution",
                             "timeline_transition_override", "pdf_instance_id", "parameter_animations",
                             "curve_editor"}));
    auto written = switcher::layer_to_value(layer);
    EXPECT_TRUE(written["seek_in"].is_null());
    EXPECT_TRUE(written["seek_out"].is_null());
}

TEST(LayerJsonWrite, EverySetMemberIsWrittenInTableOrder) {
    // Read in an order of its own; written in the table's.
    Layer layer = switcher_test::read<Layer>(minimal_object(
        R"("curve_editor":{"channels":{"opacity":{"points":[]}}},"parameter_animations":{"opacity":{}},)"
        R"("pdf_instance_id":"doc","timeline_transition_override":"cut","shader_resolution":[0,0],)"
        R"("ndi_ptz_preset":0,"cut_fill_mask_layer_id":"L2")"));
    EXPECT_EQ(written_members(layer), kWrittenOrder);
    auto written = switcher::layer_to_value(layer);
    EXPECT_EQ(written["ndi_ptz_preset"], 0);
    EXPECT_EQ(written["shader_resolution"], nlohmann::json({{"width", 0}, {"height", 0}}));
    EXPECT_EQ(written["timeline_transition_override"], "cut");
}

TEST(LayerJsonWrite, WrittenLayerReadsBackTheSame) {
    Layer layer = Layer::create("L7", 3, LayerSource::Image{"pdfpage::doc::2"});
    layer.seek_in = 1.25f;
    layer.opacity = 0.3f;
    layer.crop.left = 12;
    const std::string pretty = switcher::layer_to_text(layer, true);
    auto back = switcher::layer_from_text(pretty);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(switcher::layer_to_text(*back), switcher::layer_to_text(layer));
    EXPECT_NE(switcher::layer_to_text(layer).find(R"("opacity":0.3,)"), std::string::npos);
}

}  // namespace
