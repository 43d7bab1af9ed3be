// Presentation values as documents and commands spell them: exact names only,
// crops and shader sizes with every member required.
#include <gtest/gtest.h>

#include "read_write.hpp"

namespace {

using namespace switcher;
using switcher_test::Case;
using switcher_test::read_then_write;

const std::string kBlendNames =
    "`normal`, `add`, `screen`, `multiply`, `overlay`, `lighten`, `darken`, `difference`, `cut_fill`";
const std::string kTransitionNames =
    "`fade`, `crossfade`, `blur`, `cut`, `push_merge`, `zoom_merge`, `parallax_merge`, `layer_move`";

TEST(PresentationEnums, BlendModeNamesAreExact) {
    const Case cases[] = {
        {R"("normal")", R"("normal")"},
        {R"("cut_fill")", R"("cut_fill")"},
        {R"({"difference":null})", R"("difference")"},
        {R"("Normal")", "error: unknown variant `Normal`, expected one of " + kBlendNames},
        {R"(" normal")", "error: unknown variant ` normal`, expected one of " + kBlendNames},
        {"0", "error: invalid type: integer `0`, expected variant identifier"},
        {"null", "error: invalid type: null, expected variant identifier"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<BlendMode>(c.input), c.expected) << c.input;
}

TEST(PresentationEnums, FitFlipAndTransitionNames) {
    EXPECT_EQ(read_then_write<FitMode>(R"("fill")"), R"("fill")");
    EXPECT_EQ(read_then_write<FitMode>(R"("Fill")"), "error: unknown variant `Fill`, expected one of `fit`, `fill`");
    EXPECT_EQ(read_then_write<FlipMode>(R"("h")"), R"("h")");
    EXPECT_EQ(read_then_write<FlipMode>(R"("horizontal")"),
              "error: unknown variant `horizontal`, expected one of `off`, `h`, `v`");
    EXPECT_EQ(read_then_write<FlipMode>(R"("H")"), "error: unknown variant `H`, expected one of `off`, `h`, `v`");
    EXPECT_EQ(read_then_write<TransitionType>(R"("layer_move")"), R"("layer_move")");
    EXPECT_EQ(read_then_write<TransitionType>(R"("crossFade")"),
              "error: unknown variant `crossFade`, expected one of " + kTransitionNames);
}

template <class T>
std::string read_held_back(std::string_view text) {
    auto value = json::from_buffered<T>(json::parse_text(text));
    return value ? json::to_text(*value) : "error: " + value.error();
}

// Inside a held-back command member a number selects by index, within range only.
TEST(PresentationEnums, IndexOnlyInsideCommandMembers) {
    EXPECT_EQ(read_held_back<TransitionType>("3"), R"("cut")");
    EXPECT_EQ(read_held_back<BlendMode>("9"), "error: invalid value: integer `9`, expected variant index 0 <= i < 9");
    EXPECT_EQ(read_held_back<FitMode>("2"), "error: invalid value: integer `2`, expected variant index 0 <= i < 2");
    EXPECT_EQ(read_held_back<FlipMode>("3"), "error: invalid value: integer `3`, expected variant index 0 <= i < 3");
    EXPECT_EQ(read_held_back<TransitionType>("8"),
              "error: invalid value: integer `8`, expected variant index 0 <= i < 8");
}

TEST(LayerCropJson, EveryMemberRequiredInBothForms) {
    const Case cases[] = {
        {R"({"top":10,"bottom":20,"left":30,"right":40})", R"({"top":10,"bottom":20,"left":30,"right":40})"},
        {R"({"right":4,"left":3,"bottom":2,"top":1,"extra":[1]})", R"({"top":1,"bottom":2,"left":3,"right":4})"},
        {"[10,20,30,40]", R"({"top":10,"bottom":20,"left":30,"right":40})"},
        {R"({"top":4294967295,"bottom":0,"left":0,"right":0})",
         R"({"top":4294967295,"bottom":0,"left":0,"right":0})"},
        {R"({"top":10,"bottom":0,"left":0})", "error: missing field `right`"},
        {R"({"top":1,"top":1,"bottom":0,"left":0,"right":0})", "error: duplicate field `top`"},
        {R"({"top":1.5,"bottom":0,"left":0,"right":0})",
         "error: invalid type: floating point `1.5`, expected u32"},
        {R"({"top":-1,"bottom":0,"left":0,"right":0})", "error: invalid value: integer `-1`, expected u32"},
        {R"({"top":4294967296,"bottom":0,"left":0,"right":0})",
         "error: invalid value: integer `4294967296`, expected u32"},
        {"[10,20,30]", "error: invalid length 3, expected struct LayerCrop with 4 elements"},
        {"[1,2,3,4,5]", "error: invalid length 5, expected 4 elements in sequence"},
        {R"("crop")", "error: invalid type: string \"crop\", expected struct LayerCrop"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<LayerCrop>(c.input), c.expected) << c.input;
    EXPECT_EQ(json::to_text(LayerCrop{}), R"({"top":0,"bottom":0,"left":0,"right":0})");
}

TEST(ShaderResolutionJson, WidthAndHeightRequired) {
    const Case cases[] = {
        {R"({"height":720,"width":1280})", R"({"width":1280,"height":720})"},
        {"[1920,1080]", R"({"width":1920,"height":1080})"},
        {R"({"width":1280})", "error: missing field `height`"},
        {"[1920]", "error: invalid length 1, expected struct ShaderResolution with 2 elements"},
        {"true", "error: invalid type: boolean `true`, expected struct ShaderResolution"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_then_write<ShaderResolution>(c.input), c.expected) << c.input;
}

}  // namespace
