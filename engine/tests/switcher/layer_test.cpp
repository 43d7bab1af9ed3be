// A new layer's kind-dependent defaults and the shared text normalisers.
#include <gtest/gtest.h>

#include "switcher/layer.hpp"

namespace {

using compositor::LayerSource;
using switcher::Layer;

LayerSource image(std::string image_id) { return LayerSource::Image{std::move(image_id)}; }

LayerSource capture(std::string capture_id) {
    LayerSource::Capture kind;
    kind.capture_id = std::move(capture_id);
    return kind;
}

LayerSource screen(std::string screen_id) {
    LayerSource::Screen kind;
    kind.source_screen_id = std::move(screen_id);
    return kind;
}

TEST(LayerCreate, PresentationFollowsTheSourceKind) {
    struct KindCase {
        LayerSource source;
        bool lock_aspect_ratio;
        bool muted;
    };
    const KindCase cases[] = {
        {capture("cam1"), true, true},
        {LayerSource::Solid{}, false, false},
        {screen("b"), true, false},
        {LayerSource::Video{"clip"}, true, false},
        {LayerSource::Timer{}, false, false},
    };
    for (const auto& c : cases) {
        Layer layer = Layer::create("L3", 7, c.source);
        EXPECT_EQ(layer.lock_aspect_ratio, c.lock_aspect_ratio) << c.source.type();
        EXPECT_EQ(layer.effects.audio.mute, c.muted) << c.source.type();
        EXPECT_EQ(layer.source, c.source);
        EXPECT_EQ(layer.id, "L3");
        EXPECT_EQ(layer.z_order, 7);
    }
}

// A read layer and a new one differ only where the kind or the loop mode say so.
TEST(LayerCreate, NewLayerLoopsManuallyWhereReadingLeavesItEmpty) {
    Layer created = Layer::create("L1", 0, LayerSource::Solid{});
    EXPECT_EQ(created.timeline_loop_mode, "manual");
    EXPECT_EQ(Layer{}.timeline_loop_mode, "");
    EXPECT_EQ(created.fit_mode, switcher::FitMode::fit);
    EXPECT_EQ(created.opacity, 1.0f);
}

TEST(LayerCreate, PdfInstanceComesFromAPdfPageImage) {
    const std::pair<LayerSource, std::optional<std::string>> cases[] = {
        {image("pdfpage::doc-1::3"), "doc-1"},
        {image("pdfpage::a::b::4"), "a::b"},
        {image("pdfpage:: doc ::0"), "doc"},
        {image("pdfpage::doc::+2"), "doc"},
        {image("pdfpage::doc::x"), std::nullopt},
        {image("pdfpage::doc:: 2"), std::nullopt},
        {image("pdfpage::doc::4294967296"), std::nullopt},
        {image("pdfpage::"), std::nullopt},
        {image("pdfpage::  ::2"), std::nullopt},
        {image("doc::2"), std::nullopt},
        {LayerSource::Video{"pdfpage::doc::1"}, std::nullopt},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(Layer::derive_pdf_instance_id_from_source(source), expected);
        EXPECT_EQ(Layer::create("L1", 0, source).pdf_instance_id, expected);
    }
}

TEST(LayerAspectRatio, ZeroHeightKeepsThePreviousRatio) {
    Layer layer = Layer::create("L1", 0, LayerSource::Solid{});
    layer.set_aspect_ratio(1920, 1080);
    EXPECT_NEAR(layer.aspect_ratio, 1.7778f, 1e-4f);
    layer.set_aspect_ratio(1920, 0);
    EXPECT_NEAR(layer.aspect_ratio, 1.7778f, 1e-4f);
}

TEST(LayerNormalisers, VideoStartPolicy) {
    const std::pair<std::string, std::string> cases[] = {
        {" MANUAL ", "manual"}, {"On_Take", "on_take"}, {"\ttimecode\n", "timecode"},
        {"auto", "auto"},       {"", "auto"},           {"later", "auto"},
        {"on take", "auto"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(Layer::normalize_video_start_policy(input), expected) << input;
}

TEST(LayerNormalisers, CutFillMaskLayerId) {
    EXPECT_EQ(Layer::normalize_cut_fill_mask_layer_id(" L2 "), "L2");
    EXPECT_EQ(Layer::normalize_cut_fill_mask_layer_id(""), std::nullopt);
    EXPECT_EQ(Layer::normalize_cut_fill_mask_layer_id("   "), std::nullopt);
    EXPECT_EQ(Layer::normalize_cut_fill_mask_layer_id(std::nullopt), std::nullopt);
}

TEST(LayerNormalisers, BusNote) {
    const std::string ascii_300(300, 'a');
    std::string e_acute_280;
    for (int i = 0; i < 280; ++i) e_acute_280 += "\u00e9";
    // Built by appending: g++ 12 misreports the concatenation of a long
    // temporary as an out-of-bounds copy at -O2.
    std::string blank_at_cut(279, 'a');
    blank_at_cut.append(" tail");
    std::string kept_at_cut(279, 'a');
    kept_at_cut.push_back(' ');
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"  word  ", "word"},
        {"\u00a0 no-break \u00a0", "no-break"},
        {"    ", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {ascii_300, std::string(280, 'a')},
        {e_acute_280, e_acute_280},
        {blank_at_cut, kept_at_cut},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(switcher::normalize_bus_note(input), expected);
}

}  // namespace
