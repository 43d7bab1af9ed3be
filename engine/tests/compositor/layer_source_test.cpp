// Layer sources as clients and documents exchange them: read from both forms,
// written in declaration order, and refused with the reader's exact messages.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "compositor/layer_source_json.hpp"
#include "json/codec.hpp"

namespace {

using compositor::LayerSource;

struct Case {
    const char* input;
    const char* expected;  // written text after reading, or the error message
};

std::string read_then_write(std::string_view text) {
    auto source = compositor::layer_source_from_text(text);
    if (!source) return "error: " + source.error();
    return compositor::layer_source_to_text(*source);
}

// Sources nested in a command are read from held-back members.
std::string read_buffered(std::string_view text) {
    auto source = json::from_buffered<LayerSource>(json::parse_text(text));
    if (!source) return "error: " + source.error();
    return compositor::layer_source_to_text(*source);
}

const std::string kAllTags =
    "`solid`, `checkerboard`, `gradient`, `shape`, `noise`, `video`, `image`, `timeline`, `capture`, `airplay`, "
    "`ndi`, `syphon`, `orvane_display`, `screen`, `testpattern`, `stroboscope`, `text`, `timer`, `touch`, "
    "`ovfx_generator`, `pixelhue`, `shader`";

TEST(LayerSourceFrame, TagAndMembersAcrossBothForms) {
    const std::string unknown = "error: unknown variant `Solid`, expected one of " + kAllTags + " at line 1 column 15";
    const Case cases[] = {
        {R"({"type":"solid","color":[1,0,0,1]})", R"({"type":"solid","color":[1.0,0.0,0.0,1.0]})"},
        {R"({"color":[1,0,0,1],"type":"solid"})", R"({"type":"solid","color":[1.0,0.0,0.0,1.0]})"},
        {R"({"type":"Solid","color":[1,0,0,1]})", unknown.c_str()},
        {R"({"type":"noise","seed":3,"speed":9,"extra":{"a":[1]}})", R"({"type":"noise","seed":3.0})"},
        {R"({"type":"noise","seed":"3"})", "error: invalid type: string \"3\", expected f32"},
        {R"({"type":"noise"})", "error: missing field `seed`"},
        {R"({"type":"noise","seed":1,"seed":2})", "error: duplicate field `seed`"},
        {R"({"seed":1})", "error: missing field `type` at line 1 column 10"},
        {R"({"type":"noise","type":"noise","seed":1})", "error: duplicate field `type` at line 1 column 22"},
        {R"(["solid",[0,0,1,1]])", R"({"type":"solid","color":[0.0,0.0,1.0,1.0]})"},
        {"[]", "error: missing field `type` at line 1 column 2"},
        {R"(["checkerboard",[1,1,1,1]])",
         "error: invalid length 1, expected struct variant LayerSource::Checkerboard with 3 elements"},
        {R"({"type":4,"seed":2})", "error: invalid type: integer `4`, expected variant identifier at line 1 column 9"},
        {R"({"type":"solid","color":[1,0,0]})", "error: invalid length 3, expected an array of length 4"},
        {R"({"type":"solid","color":[1,0,0,1,1]})", "error: invalid length 5, expected 4 elements in sequence"},
        {"\"solid\"", "error: invalid type: string \"solid\", expected internally tagged enum LayerSource at line 1 column 7"},
        {R"(["solid",[0,0,0,1],1])", "error: invalid length 2, expected 1 element in sequence"},
        {R"({"type":"noise","seed":1e39})", "error: invalid value: floating point `1e39`, expected f32"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write(c.input), c.expected) << c.input;
}

TEST(LayerSourceFrame, InsideACommandTheKindMayBeNamedByNumber) {
    const Case cases[] = {
        {R"({"type":4,"seed":2})", R"({"type":"noise","seed":2.0})"},
        {R"({"type":22,"seed":2})", "error: invalid value: integer `22`, expected variant index 0 <= i < 22"},
        {R"({"type":-1,"seed":2})", "error: invalid type: integer `-1`, expected variant identifier"},
        {R"({"type":1.0,"seed":2})", "error: invalid type: floating point `1.0`, expected variant identifier"},
        {R"({"type":null})", "error: invalid type: null, expected variant identifier"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_buffered(c.input), c.expected) << c.input;
}

TEST(LayerSourceFrame, InMemoryValuesAreNameOrderedAndWidened) {
    LayerSource solid = LayerSource::Solid{{0.1f, 0.0f, 0.0f, 1.0f}};
    EXPECT_EQ(compositor::layer_source_to_value(solid).dump(), R"({"color":[0.10000000149011612,0.0,0.0,1.0],"type":"solid"})");
    auto back = compositor::layer_source_from_value(compositor::layer_source_to_value(solid));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, solid);

    auto numeric = compositor::layer_source_from_value(nlohmann::json{{"type", 4}, {"seed", 2}});
    ASSERT_FALSE(numeric);
    EXPECT_EQ(numeric.error(), "invalid type: integer `4`, expected variant identifier");
}

TEST(CompositorTable, SixteenSlotsAddressedByIndex) {
    EXPECT_EQ(compositor::layer_source_to_text(LayerSource{}), R"({"type":"solid","color":[0.0,0.0,0.0,0.0]})");
    compositor::CompositorState state;
    ASSERT_NE(state.get_layer(0), nullptr);
    ASSERT_NE(state.get_layer(15), nullptr);
    EXPECT_EQ(*state.get_layer(15), compositor::LayerConfig{});
    EXPECT_EQ(state.get_layer(16), nullptr);
    EXPECT_FALSE(state.get_layer(0)->enabled);
    EXPECT_EQ(state.get_layer(0)->opacity, 1.0f);

    compositor::LayerConfig shown;
    shown.enabled = true;
    shown.z = -3;
    shown.source = LayerSource::Noise{4.0f};
    state.set_layer(3, shown);
    EXPECT_EQ(*state.get_layer(3), shown);
    const auto before = state.layers;
    state.set_layer(16, shown);
    EXPECT_EQ(state.layers, before);

    state.reset();
    for (const auto& layer : state.layers) EXPECT_EQ(layer, compositor::LayerConfig{});
}

TEST(LayerSourceEquality, MemberWiseWithFloatSemantics) {
    LayerSource::Timer a;
    LayerSource::Timer b = a;
    b.elapsed_seconds = 1.0f;
    EXPECT_NE(LayerSource{a}, LayerSource{b});

    LayerSource not_a_number = LayerSource::Solid{{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f}};
    LayerSource copy = not_a_number;
    EXPECT_NE(copy, not_a_number);
    EXPECT_EQ(LayerSource(LayerSource::Solid{{0.0f, 0.0f, 0.0f, 1.0f}}),
              LayerSource(LayerSource::Solid{{-0.0f, 0.0f, 0.0f, 1.0f}}));
    EXPECT_EQ(LayerSource{}, LayerSource(LayerSource::Solid{{0.0f, 0.0f, 0.0f, 0.0f}}));

    auto first = compositor::layer_source_from_text(R"({"type":"shader","shader_id":"s","inputs":{"a":1,"b":[2]}})");
    auto second = compositor::layer_source_from_text(R"({"type":"shader","inputs":{"b":[2],"a":1},"shader_id":"s"})");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // A copy shares nothing with its original.
    LayerSource edited = *first;
    edited.get_if<LayerSource::Shader>()->inputs.at("a").get() = 5;
    EXPECT_NE(edited, *first);
    EXPECT_EQ(first->get_if<LayerSource::Shader>()->inputs.at("a").get(), 1);
}

TEST(Transform, ReadsBothFormsAndWritesInOrder) {
    auto half = compositor::transform_from_text("[[0.5,0],[0.5,0.5],0]");
    ASSERT_TRUE(half) << half.error();
    EXPECT_EQ(*half, (compositor::Transform{{0.5f, 0.0f}, {0.5f, 0.5f}, 0.0f}));
    EXPECT_EQ(compositor::transform_to_text(*half), R"({"position":[0.5,0.0],"scale":[0.5,0.5],"rotation":0.0})");

    const Case errors[] = {
        {R"({"position":[0,0],"scale":[1,1]})", "missing field `rotation` at line 1 column 32"},
        {"[[0,0],[1,1]]", "invalid length 2, expected struct Transform with 3 elements at line 1 column 13"},
        {"true", "invalid type: boolean `true`, expected struct Transform at line 1 column 4"},
        {R"({"position":{},"scale":[1,1],"rotation":0})", "invalid type: map, expected an array of length 2 at line 1 column 14"},
    };
    for (const auto& c : errors) {
        auto result = compositor::transform_from_text(c.input);
        ASSERT_FALSE(result) << c.input;
        EXPECT_EQ(result.error(), c.expected) << c.input;
    }
}

TEST(GeneratorSources, MembersDefaultsAndRefusals) {
    const Case cases[] = {
        {R"({"type":"testpattern","speed":0.5,"line_width":4})", R"({"type":"testpattern","speed":0.5,"line_width":4.0,"direction":0})"},
        {R"(["testpattern",1,2])", R"({"type":"testpattern","speed":1.0,"line_width":2.0,"direction":0})"},
        {R"(["testpattern",1])", "error: invalid length 1, expected struct variant LayerSource::TestPattern with 3 elements"},
        {R"({"type":"testpattern","speed":1,"line_width":1,"direction":256})", "error: invalid value: integer `256`, expected u8"},
        {R"({"type":"testpattern","speed":1,"line_width":1,"direction":-1})", "error: invalid value: integer `-1`, expected u8"},
        {R"({"type":"testpattern","speed":1,"line_width":1,"direction":1.5})", "error: invalid type: floating point `1.5`, expected u8"},
        {R"({"type":"checkerboard","color_a":[1,1,1,1],"color_b":[0,0,0,1]})", "error: missing field `size`"},
        {R"({"type":"checkerboard","color_a":[1,1,1,1],"color_b":[0,0,0,1],"size":8})",
         R"({"type":"checkerboard","color_a":[1.0,1.0,1.0,1.0],"color_b":[0.0,0.0,0.0,1.0],"size":8.0})"},
        {R"({"type":"gradient","color_start":[1,0,0,1],"color_end":[0,0,1,1],"angle":90})",
         R"({"type":"gradient","color_start":[1.0,0.0,0.0,1.0],"color_end":[0.0,0.0,1.0,1.0],"angle":90.0})"},
        {R"({"type":"stroboscope","color_a":[1,1,1,1],"color_b":[0,0,0,1],"speed":2})",
         R"({"type":"stroboscope","color_a":[1.0,1.0,1.0,1.0],"color_b":[0.0,0.0,0.0,1.0],"speed":2.0})"},
        {R"({"type":"noise","seed":7})", R"({"type":"noise","seed":7.0})"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write(c.input), c.expected) << c.input;
}

TEST(MediaAndLiveSources, ReferencesAreKeptVerbatim) {
    const Case cases[] = {
        {R"({"type":"video"})", "error: missing field `video_id`"},
        {R"({"type":"image"})", "error: missing field `image_id`"},
        {R"({"type":"timeline"})", "error: missing field `timeline_id`"},
        {R"({"type":"airplay"})", "error: missing field `airplay_id`"},
        {R"({"type":"ndi"})", "error: missing field `layer_id`"},
        {R"({"type":"screen","source_bus":"pvw"})", "error: missing field `source_screen_id`"},
        {R"({"type":"video","video_id":""})", R"({"type":"video","video_id":""})"},
        {R"({"type":"video","video_id":"a","path":"/x"})", R"({"type":"video","video_id":"a"})"},
        {R"({"type":"video","video_id":3})", "error: invalid type: integer `3`, expected a string"},
        {R"({"type":"video","video_id":null})", "error: invalid type: null, expected a string"},
        {R"({"type":"video","video_id":"a","video_id":"a"})", "error: duplicate field `video_id`"},
        {R"({"type":"screen","source_screen_id":"s"})", R"({"type":"screen","source_screen_id":"s","source_bus":"pgm"})"},
        {R"({"type":"screen","source_screen_id":"s","source_bus":" PVW "})",
         R"({"type":"screen","source_screen_id":"s","source_bus":" PVW "})"},
        {R"(["screen","main"])", R"({"type":"screen","source_screen_id":"main","source_bus":"pgm"})"},
        {R"(["video"])", "error: invalid length 0, expected struct variant LayerSource::Video with 1 element"},
        {R"(["video","a","b"])", "error: invalid length 2, expected 1 element in sequence"},
        {R"(["screen"])", "error: invalid length 0, expected struct variant LayerSource::Screen with 2 elements"},
        {R"(["screen","a","pvw","x"])", "error: invalid length 3, expected 2 elements in sequence"},
        {R"({"type":"syphon","layer_id":"x"})", R"({"type":"syphon","layer_id":"x"})"},
        {R"({"type":"orvane_display","layer_id":"x"})", R"({"type":"orvane_display","layer_id":"x"})"},
        {R"(["airplay","r1"])", R"({"type":"airplay","airplay_id":"r1"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write(c.input), c.expected) << c.input;
}

TEST(CaptureAndPixelhueSources, OptionalMembersAndIntegerRanges) {
    const Case cases[] = {
        {R"({"type":"capture","capture_id":"c"})", R"({"type":"capture","capture_id":"c"})"},
        {R"({"type":"capture","capture_id":"c","desktop_capture":false})",
         R"({"type":"capture","capture_id":"c","desktop_capture":false})"},
        {R"({"type":"capture","capture_id":"c","desktop_capture":null,"device_id":"d","connector_id":"k"})",
         R"({"type":"capture","capture_id":"c"})"},
        {R"({"fps":29.97,"show_cursor":true,"height":1080,"width":1920,"target_title":"T","target_name":"N","target_id":"1","mode":"APP","type":"capture","capture_id":"c"})",
         R"({"type":"capture","capture_id":"c","mode":"APP","target_id":"1","target_name":"N","target_title":"T","width":1920,"height":1080,"fps":29.97,"show_cursor":true})"},
        {R"({"type":"capture","capture_id":"c","width":1920.5})", "error: invalid type: floating point `1920.5`, expected u32"},
        {R"({"type":"capture","capture_id":"c","width":1920.0})", "error: invalid type: floating point `1920.0`, expected u32"},
        {R"({"type":"capture","capture_id":"c","width":-1})", "error: invalid value: integer `-1`, expected u32"},
        {R"({"type":"capture","capture_id":"c","fps":30})", R"({"type":"capture","capture_id":"c","fps":30.0})"},
        {R"({"type":"capture"})", "error: missing field `capture_id`"},
        {R"({"type":"capture","capture_id":null})", "error: invalid type: null, expected a string"},
        {R"(["capture"])", "error: invalid length 0, expected struct variant LayerSource::Capture with 10 elements"},
        {R"(["capture","c",null,"window"])", R"({"type":"capture","capture_id":"c","mode":"window"})"},
        {R"(["capture","c",null,null,null,null,null,null,null,null,null,1])",
         "error: invalid length 11, expected 10 elements in sequence"},
        {R"({"type":"pixelhue"})",
         R"({"type":"pixelhue","host":"","preset_guid":"","preset_serial":0,"preset_name":"","take_on_switcher_take":true})"},
        {R"(["pixelhue"])",
         R"({"type":"pixelhue","host":"","preset_guid":"","preset_serial":0,"preset_name":"","take_on_switcher_take":true})"},
        {R"({"type":"pixelhue","preset_serial":4294967295})",
         R"({"type":"pixelhue","host":"","preset_guid":"","preset_serial":4294967295,"preset_name":"","take_on_switcher_take":true})"},
        {R"({"type":"pixelhue","preset_serial":4294967296})", "error: invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"pixelhue","preset_serial":"1"})", "error: invalid type: string \"1\", expected u32"},
        {R"({"type":"pixelhue","host":null})", "error: invalid type: null, expected a string"},
        {R"(["pixelhue","h","g",1,"n",false,0])", "error: invalid length 6, expected 5 elements in sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write(c.input), c.expected) << c.input;
}

TEST(CaptureAndPixelhueSources, ClassificationRules) {
    struct Classify {
        const char* input;
        bool desktop;
    };
    const Classify cases[] = {
        {R"({"type":"capture","capture_id":"c"})", false},
        {R"({"type":"capture","capture_id":"c","desktop_capture":true})", true},
        {R"({"type":"capture","capture_id":"c","desktop_capture":false,"mode":"window"})", true},
        {R"({"type":"capture","capture_id":"c","mode":"   "})", false},
        {R"({"type":"capture","capture_id":"c","target_id":" 7 "})", true},
        {R"({"type":"capture","capture_id":"c","target_id":"\u3000"})", false},
    };
    for (const auto& c : cases) {
        auto source = compositor::layer_source_from_text(c.input);
        ASSERT_TRUE(source) << source.error();
        EXPECT_EQ(source->get_if<LayerSource::Capture>()->is_desktop_capture(), c.desktop) << c.input;
    }

    LayerSource::Pixelhue pixelhue;
    pixelhue.host = "  10.0.0.5 ";
    EXPECT_FALSE(pixelhue.can_apply_preset());
    pixelhue.preset_guid = "g";
    EXPECT_TRUE(pixelhue.can_apply_preset());
}

const char* const kRequiredText =
    R"("text":"Hi","font_family":"Helvetica","font_size":48,"font_weight":"Bold","text_color":[1,1,1,1],"background_color":[0,0,0,0],"alignment":"middle","line_spacing":1,"padding":0)";

TEST(TextSource, RequiredMembersDefaultsAndPositions) {
    const std::string written_defaults =
        R"({"type":"text","text":"Hi","font_family":"Helvetica","font_size":48.0,"font_weight":"Bold","text_color":[1.0,1.0,1.0,1.0],"background_color":[0.0,0.0,0.0,0.0],"alignment":"middle","vertical_alignment":"center","line_spacing":1.0,"padding":0.0,"timeline_enabled":false,"timeline_pre_fade":0.0,"timeline_fade_in":1.0,"timeline_hold":0.0,"timeline_fade_out":1.0,"timeline_loop_mode":"","timeline_trigger_on_take":true})";
    EXPECT_EQ(read_then_write(std::string(R"({"type":"text",)") + kRequiredText + "}"), written_defaults);
    EXPECT_EQ(read_then_write(std::string(R"({"type":"text","instance_id":null,"shadow":2,)") + kRequiredText + "}"),
              written_defaults);

    auto with_instance = read_then_write(std::string(R"({"type":"text","instance_id":"",)") + kRequiredText + "}");
    EXPECT_NE(with_instance.find(R"("text":"Hi","instance_id":"","font_family")"), std::string::npos) << with_instance;

    const Case cases[] = {
        {R"({"type":"text","text":"a"})", "error: missing field `font_family`"},
        {R"({"type":"text","text":"a","font_family":null})", "error: invalid type: null, expected a string"},
        {R"({"type":"text","text":"a","font_size":"9"})", "error: invalid type: string \"9\", expected f32"},
        {R"({"type":"text","timeline_enabled":1})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"type":"text","text_color":[1,1,1]})", "error: invalid length 3, expected an array of length 4"},
        {R"({"type":"text","text_color":[1,1,1,1,1]})", "error: invalid length 5, expected 4 elements in sequence"},
        {R"(["text","Hi",null,"F",48,"bold",[1,1,1,1],[0,0,0,0],"left","top",1])",
         "error: invalid length 10, expected struct variant LayerSource::Text with 18 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write(c.input), c.expected) << c.input;

    auto positional = compositor::layer_source_from_text(R"(["text","Hi",null,"F",48,"bold",[1,1,1,1],[0,0,0,0],"left","top",1,2])");
    ASSERT_TRUE(positional) << positional.error();
    const auto* text = positional->get_if<LayerSource::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->vertical_alignment, "top");
    EXPECT_EQ(text->padding, 2.0f);
    EXPECT_EQ(text->timeline_fade_in, 1.0f);
    EXPECT_TRUE(text->timeline_trigger_on_take);
}

TEST(TimerSource, EveryMemberDefaults) {
    auto timer = compositor::layer_source_from_text(R"({"type":"timer"})");
    ASSERT_TRUE(timer) << timer.error();
    EXPECT_EQ(*timer, LayerSource{LayerSource::Timer{}});
    const auto& t = *timer->get_if<LayerSource::Timer>();
    EXPECT_EQ(t.mode, "countdown");
    EXPECT_EQ(t.font_family, "Helvetica");
    EXPECT_EQ(t.warning_text_color, (compositor::Color{1.0f, 0.78f, 0.24f, 1.0f}));
    EXPECT_EQ(compositor::layer_source_to_text(*timer),
              R"({"type":"timer","mode":"countdown","duration_seconds":0.0,"elapsed_seconds":0.0,"running":false,"reference_unix_ms":0,"allow_overtime":false,"show_hours":true,"show_seconds":true,"show_deciseconds":false,"clock_24h":true,"font_family":"Helvetica","font_size":120.0,"font_weight":"bold","text_color":[1.0,1.0,1.0,1.0],"warning_colors_enabled":false,"warning_threshold_seconds":60.0,"critical_threshold_seconds":10.0,"warning_text_color":[1.0,0.78,0.24,1.0],"critical_text_color":[1.0,0.23,0.23,1.0],"background_color":[0.0,0.0,0.0,0.0],"alignment":"center","vertical_alignment":"center","line_spacing":1.0,"padding":24.0,"prefix":"","suffix":"","restart_on_take":false,"show_viewport_controls":false})");

    EXPECT_EQ(read_then_write(R"(["timer"])"), compositor::layer_source_to_text(*timer));
    const Case cases[] = {
        {R"({"type":"timer","reference_unix_ms":1.5})", "error: invalid type: floating point `1.5`, expected i64"},
        {R"({"type":"timer","running":"yes"})", "error: invalid type: string \"yes\", expected a boolean"},
        {R"({"type":"timer","running":true,"running":false})", "error: duplicate field `running`"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write(c.input), c.expected) << c.input;

    auto negative = compositor::layer_source_from_text(R"({"type":"timer","reference_unix_ms":-5,"instance_id":"orvane_global_timer"})");
    ASSERT_TRUE(negative) << negative.error();
    EXPECT_EQ(negative->get_if<LayerSource::Timer>()->reference_unix_ms, -5);
    EXPECT_EQ(negative->get_if<LayerSource::Timer>()->instance_id, "orvane_global_timer");
}

TEST(ShapeSource, EveryMemberDefaultsAndNothingIsClamped) {
    const std::string defaults =
        R"({"type":"shape","shape":"rounded_rect","fill_color":[0.1,0.45,1.0,1.0],"stroke_color":[1.0,1.0,1.0,1.0],"stroke_width":0.0,"corner_radius":0.12,"sides":6,"size":0.88,"size_x":0.88,"size_y":0.88,"skew_x":0.0,"skew_y":0.0,"perspective_x":0.0,"perspective_y":0.0,"soft_edge":0.0})";
    EXPECT_EQ(read_then_write(R"({"type":"shape"})"), defaults);
    EXPECT_EQ(read_then_write(R"(["shape"])"), defaults);
    EXPECT_EQ(read_then_write(R"({"type":"shape","radius":0.3})"), defaults);

    auto star = compositor::layer_source_from_text(R"(["shape","star",[1,1,0,1]])");
    ASSERT_TRUE(star) << star.error();
    EXPECT_EQ(star->get_if<LayerSource::Shape>()->shape, "star");
    EXPECT_EQ(star->get_if<LayerSource::Shape>()->fill_color, (compositor::Color{1.0f, 1.0f, 0.0f, 1.0f}));

    auto sized = compositor::layer_source_from_text(R"({"type":"shape","shape":" CIRCLE ","size":0.5,"sides":40,"size_x":2,"size_y":0})");
    ASSERT_TRUE(sized) << sized.error();
    const auto& shape = *sized->get_if<LayerSource::Shape>();
    EXPECT_EQ(shape.shape, " CIRCLE ");
    EXPECT_EQ(shape.size, 0.5f);
    EXPECT_EQ(shape.sides, 40u);
    EXPECT_EQ(shape.size_x, 2.0f);
    EXPECT_EQ(shape.size_y, 0.0f);

    const Case cases[] = {
        {R"({"type":"shape","shape":null})", "error: invalid type: null, expected a string"},
        {R"({"type":"shape","sides":6.0})", "error: invalid type: floating point `6.0`, expected u32"},
        {R"({"type":"shape","sides":6.5})", "error: invalid type: floating point `6.5`, expected u32"},
        {R"({"type":"shape","sides":-1})", "error: invalid value: integer `-1`, expected u32"},
        {R"({"type":"shape","fill_color":[1,1]})", "error: invalid length 2, expected an array of length 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write(c.input), c.expected) << c.input;
}

TEST(EffectDrivenSources, IdentifiersInstancesAndParameterMaps) {
    const Case cases[] = {
        {R"({"type":"shader","shader_id":"a"})", R"({"type":"shader","shader_id":"a","inputs":{}})"},
        {R"({"type":"shader","shader_id":"a","instance_id":null})", R"({"type":"shader","shader_id":"a","inputs":{}})"},
        {R"({"type":"shader","shader_id":"a","instance_id":""})", R"({"type":"shader","shader_id":"a","instance_id":"","inputs":{}})"},
        {R"({"type":"touch","tox_id":"a","instance_id":"x"})", R"({"type":"touch","tox_id":"a","inputs":{}})"},
        {R"({"type":"ovfx_generator","plugin_id":"p","inputs":{"level":1,"level":2}})",
         R"({"type":"ovfx_generator","plugin_id":"p","inputs":{"level":2}})"},
        {R"({"type":"ovfx_generator","plugin_id":"p","inputs":{"n":3,"m":3.5,"big":18446744073709551615}})",
         R"({"type":"ovfx_generator","plugin_id":"p","inputs":{"big":18446744073709551615,"m":3.5,"n":3}})"},
        {R"({"type":"shader","shader_id":"a","inputs":null})", "error: invalid type: null, expected a map"},
        {R"({"type":"shader","shader_id":"a","inputs":[]})", "error: invalid type: sequence, expected a map"},
        {R"({"type":"shader","shader_id":"a","instance_id":4})", "error: invalid type: integer `4`, expected a string"},
        {R"({"type":"shader","inputs":{}})", "error: missing field `shader_id`"},
        {R"({"type":"touch"})", "error: missing field `tox_id`"},
        {R"({"type":"ovfx_generator"})", "error: missing field `plugin_id`"},
        {R"(["shader","a",null,{"speed":2}])", R"({"type":"shader","shader_id":"a","inputs":{"speed":2}})"},
        {R"(["touch"])", "error: invalid length 0, expected struct variant LayerSource::Touch with 2 elements"},
        {R"(["ovfx_generator"])", "error: invalid length 0, expected struct variant LayerSource::OvfxGenerator with 3 elements"},
        {R"({"type":"ovfx_generator","plugin_id":"  ","inputs":{"_ovfx_runtime_disabled":"no","x":{"y":[1,null]}}})",
         R"({"type":"ovfx_generator","plugin_id":"  ","inputs":{"_ovfx_runtime_disabled":"no","x":{"y":[1,null]}}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write(c.input), c.expected) << c.input;
}

TEST(LayerSourceRoundTrip, EveryKindReadsBackEqualFromTextAndValue) {
    const std::string sources[] = {
        R"({"type":"solid","color":[0.1,0.2,0.3,0.4]})",
        R"({"type":"checkerboard","color_a":[1,1,1,1],"color_b":[0,0,0,1],"size":8})",
        R"({"type":"gradient","color_start":[1,0,0,1],"color_end":[0,0,1,1],"angle":45.5})",
        R"({"type":"shape","shape":"star","sides":5,"skew_x":-0.25})",
        R"({"type":"noise","seed":123.456})",
        R"({"type":"video","video_id":"clip"})",
        R"({"type":"image","image_id":"still"})",
        R"({"type":"timeline","timeline_id":"t"})",
        R"({"type":"capture","capture_id":"c","fps":59.94,"width":3840})",
        R"({"type":"airplay","airplay_id":"r"})",
        R"({"type":"ndi","layer_id":"n"})",
        R"({"type":"syphon","layer_id":"s"})",
        R"({"type":"orvane_display","layer_id":"d"})",
        R"({"type":"screen","source_screen_id":"side","source_bus":"pvw"})",
        R"({"type":"testpattern","speed":0.5,"line_width":4,"direction":1})",
        R"({"type":"stroboscope","color_a":[1,1,1,1],"color_b":[0,0,0,1],"speed":0})",
        std::string(R"({"type":"text","instance_id":"i",)") + kRequiredText + "}",
        R"({"type":"timer","mode":"clock","reference_unix_ms":1700000000123,"prefix":"T-"})",
        R"({"type":"touch","tox_id":"x","inputs":{"a":[1,2]}})",
        R"({"type":"ovfx_generator","plugin_id":"p","instance_id":"i","inputs":{"b":true}})",
        R"({"type":"pixelhue","host":"h","preset_guid":"g","preset_serial":3,"preset_name":"n","take_on_switcher_take":false})",
        R"({"type":"shader","shader_id":"s","inputs":{"c":"text"}})",
    };
    std::set<std::string> kinds;
    for (const std::string& text : sources) {
        auto first = compositor::layer_source_from_text(text);
        ASSERT_TRUE(first) << text << ": " << first.error();
        kinds.insert(std::string(first->type()));
        for (bool pretty : {false, true}) {
            auto again = compositor::layer_source_from_text(compositor::layer_source_to_text(*first, pretty));
            ASSERT_TRUE(again) << again.error();
            EXPECT_EQ(*again, *first) << text;
        }
        auto through_value = compositor::layer_source_from_value(compositor::layer_source_to_value(*first));
        ASSERT_TRUE(through_value) << through_value.error();
        EXPECT_EQ(*through_value, *first) << text;
    }
    EXPECT_EQ(kinds.size(), std::variant_size_v<LayerSource::Kind>);
}

}  // namespace

// The shape a layer draws comes from its free-text name each frame.
TEST(ShapeKindCode, NamesAliasesCaseAndBlanksMapToTheRendererCodes) {
    const std::pair<std::string_view, std::uint32_t> cases[] = {
        {"rect", 0},        {" Rectangle ", 0}, {"rounded_rect", 1}, {"", 1},           {"rounded_rectangle", 1},
        {"no such", 1},     {"ELLIPSE", 2},     {"circle", 2},       {"oval", 2},       {"triangle", 3},
        {"diamond", 4},     {"polygon", 5},     {"regular_polygon", 5}, {"capsule", 6}, {"Pill", 6},
        {"ring", 7},        {"donut", 7},       {"donut_ring", 7},   {"star", 8},       {"arrow", 9},
        {"arrow_right", 9}, {"cross", 10},      {"plus", 10},        {"burst", 11},     {"badge", 11},
        {"sunburst", 11},   {"\tstar\n", 8},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(compositor::shape_kind_code(name), code) << '"' << name << '"';
}
