// Layers learning their media's shape, on a real switcher: a new layer is
// fitted into its screen, a live source that changes shape resizes its box,
// and each change is announced with the layer's ratio and pixel size.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "frame_loop/layer_media_sync.hpp"
#include "switcher/switcher.hpp"

namespace {

namespace src = compositor::source_kinds;
using engine::PixelSize;

struct Announced {
    std::optional<float> ratio;
    std::optional<PixelSize> size;
};

// The one layer "L" on main's program of a 1920x1080 screen, whose media
// measures `media`; returns what was announced for it.
Announced sync_once(switcher::Layer& layer_out, const switcher::Layer& layer_in, std::optional<PixelSize> media,
                    std::vector<ipc::IpcEvent>* all = nullptr) {
    switcher::Switcher switcher;
    switcher.get_screen("main")->pgm.layers = {layer_in};
    const auto events = engine::sync_layer_aspect_ratios(
        switcher, [](const std::string&) { return PixelSize{1920, 1080}; },
        [&](const switcher::Layer&) { return media; });
    layer_out = switcher.get_screen("main")->pgm.layers.front();
    Announced announced;
    for (const ipc::IpcEvent& event : events) {
        if (const auto* ratio = std::get_if<ipc::LayerAspectRatioChangedEvent>(&event.kind)) {
            EXPECT_EQ(ratio->screen_id, "main");
            EXPECT_EQ(ratio->bus, "pgm");
            EXPECT_EQ(ratio->layer_id, "L");
            announced.ratio = ratio->aspect_ratio;
        } else if (const auto* size = std::get_if<ipc::LayerSizeChangedEvent>(&event.kind)) {
            EXPECT_EQ(size->layer_id, "L");
            announced.size = PixelSize{size->width, size->height};
        }
    }
    if (all != nullptr) *all = events;
    return announced;
}

switcher::Layer layer_of(compositor::LayerSource source, float aspect, std::array<float, 2> scale,
                         switcher::LayerCrop crop = {}) {
    switcher::Layer layer = switcher::Layer::create("L", 0, std::move(source));
    layer.aspect_ratio = aspect;
    layer.transform.scale = scale;
    layer.crop = crop;
    return layer;
}

TEST(LayerMediaSync, LayersTakeTheirMediasShapeAndAnnounceIt) {
    struct Case {
        const char* name;
        switcher::Layer layer;
        std::optional<PixelSize> media;
        // None: the layer is left as it was and nothing about it is sent.
        std::optional<float> ratio;
        std::array<float, 2> scale;
        std::optional<PixelSize> size;
    };
    const Case cases[] = {
        {"a new portrait clip is fitted to the height", layer_of(src::Video{"v"}, 0.0F, {1, 1}), PixelSize{1080, 1920},
         0.5625F, {0.31640625F, 1.0F}, PixelSize{607, 1080}},
        {"a new wide picture is fitted to the width", layer_of(src::Image{"i"}, 0.0F, {1, 1}), PixelSize{3840, 1080},
         3840.0F / 1080.0F, {1.0F, 0.5F}, PixelSize{1920, 540}},
        {"a new picture of the screen's own shape fills it", layer_of(src::Image{"i"}, 0.0F, {0.3F, 0.3F}),
         PixelSize{1280, 720}, 1280.0F / 720.0F, {1.0F, 1.0F}, PixelSize{1920, 1080}},
        {"a capture turning 4:3 keeps its width", layer_of(src::Capture{"c"}, 1920.0F / 1080.0F, {0.5F, 0.5F}),
         PixelSize{1440, 1080}, 1440.0F / 1080.0F, {0.5F, 0.5F * (1920.0F / 1080.0F) / (1440.0F / 1080.0F)},
         // 0.6666666 of 1080 pixels, truncated.
         PixelSize{960, 719}},
        {"a rotated phone swaps its box", layer_of(src::AirPlay{"a"}, 1920.0F / 1080.0F, {0.5F, 0.8F}),
         PixelSize{1080, 1920}, 0.5625F, {864.0F / 1920.0F, 960.0F / 1080.0F}, PixelSize{864, 960}},
        {"a clip with a known shape is not measured again", layer_of(src::Video{"v"}, 1.5F, {0.5F, 0.5F}),
         PixelSize{1080, 1920}, std::nullopt, {0.5F, 0.5F}, std::nullopt},
        {"a change under 0.01 changes nothing", layer_of(src::Capture{"c"}, 1.7778F, {0.5F, 0.5F}),
         PixelSize{1921, 1080}, std::nullopt, {0.5F, 0.5F}, std::nullopt},
        {"media of no known size is skipped", layer_of(src::Video{"v"}, 0.0F, {1, 1}), std::nullopt, std::nullopt,
         {1, 1}, std::nullopt},
        {"a zero height tells nothing", layer_of(src::Video{"v"}, 0.0F, {1, 1}), PixelSize{0, 0}, std::nullopt,
         {1, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switcher::Layer after;
        const Announced announced = sync_once(after, c.layer, c.media);
        EXPECT_NEAR(after.transform.scale[0], c.scale[0], 1e-4);
        EXPECT_NEAR(after.transform.scale[1], c.scale[1], 1e-4);
        if (c.ratio) {
            ASSERT_TRUE(announced.ratio.has_value());
            EXPECT_NEAR(*announced.ratio, *c.ratio, 1e-4);
            EXPECT_NEAR(after.aspect_ratio, *c.ratio, 1e-4);
        } else {
            EXPECT_FALSE(announced.ratio.has_value());
            EXPECT_EQ(after.aspect_ratio, c.layer.aspect_ratio);
        }
        EXPECT_EQ(announced.size, c.size);
    }
}

TEST(LayerMediaSync, ACroppedLiveLayerKeepsItsShapeButHearsOfTheNewOne) {
    switcher::Layer after;
    std::vector<ipc::IpcEvent> events;
    const Announced announced = sync_once(
        after, layer_of(src::Ndi{"n"}, 1920.0F / 1080.0F, {0.5F, 0.5F}, {.top = 10}), PixelSize{1080, 1080}, &events);
    EXPECT_NEAR(after.aspect_ratio, 1920.0F / 1080.0F, 1e-5);
    EXPECT_EQ(after.transform.scale, (std::array<float, 2>{0.5F, 0.5F}));
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(announced.ratio.has_value());
    EXPECT_FLOAT_EQ(*announced.ratio, 1.0F);
    EXPECT_FALSE(announced.size.has_value());
}

TEST(LayerMediaSync, EveryScreenIsFittedToItsOwnComposition) {
    switcher::Switcher switcher;
    ASSERT_TRUE(switcher.create_screen("tall").has_value());
    for (const char* id : {"main", "tall"}) {
        switcher.get_screen(id)->pvw.layers = {layer_of(src::Video{"v"}, 0.0F, {1, 1})};
    }
    const std::map<std::string, PixelSize> compositions{{"main", {1920, 1080}}, {"tall", {1080, 1920}}};
    const auto events = engine::sync_layer_aspect_ratios(
        switcher, [&](const std::string& id) { return compositions.at(id); },
        [](const switcher::Layer&) { return PixelSize{1080, 1920}; });
    std::map<std::string, PixelSize> sizes;
    for (const ipc::IpcEvent& event : events) {
        if (const auto* size = std::get_if<ipc::LayerSizeChangedEvent>(&event.kind)) {
            EXPECT_EQ(size->bus, "pvw");
            sizes[size->screen_id] = {size->width, size->height};
        }
    }
    EXPECT_EQ(sizes, (std::map<std::string, PixelSize>{{"main", {607, 1080}}, {"tall", {1080, 1920}}}));
}

}  // namespace
