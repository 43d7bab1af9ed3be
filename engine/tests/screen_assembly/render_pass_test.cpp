// The main screen render pass on a real switcher screen, screens that show
// other screens, and the multiviewer frame as pixels.
#include <png.h>

#include <chrono>

#include "state_fixture.hpp"
#include "render_fixture.hpp"
#include "screen_assembly/main_render_pass.hpp"
#include "screen_assembly/multiviewer_overlay.hpp"
#include "screen_assembly/texture_readback.hpp"
#include "switcher/switcher.hpp"

namespace screen_assembly {
namespace {

namespace src = compositor::source_kinds;
using testing::kWallClockUnixMs;
using testing::RenderTest;

class RenderPass : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        state = testing::make_engine_state();
    }
    void use_size(std::uint32_t width, std::uint32_t height) {
        ASSERT_TRUE(engine().resize(width, height));
        *state->compositions.composition_size.write() = {width, height};
    }
    static switcher::Layer solid(std::string id, compositor::Color colour) {
        return switcher::Layer::create(std::move(id), 0, src::Solid{colour});
    }
    static switcher::Layer showing(std::string id, std::string screen, std::string bus) {
        src::Screen source;
        source.source_screen_id = std::move(screen);
        source.source_bus = std::move(bus);
        return switcher::Layer::create(std::move(id), 0, source);
    }
    BgraReadback read(const platform::gpu::Texture& texture) {
        auto bytes = read_texture_bgra_bytes(engine(), texture);
        EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
        return bytes ? std::move(*bytes) : BgraReadback{};
    }
    static std::array<int, 4> rgba(const BgraReadback& image, std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
        return {image.bytes[i + 2], image.bytes[i + 1], image.bytes[i], image.bytes[i + 3]};
    }

    // One pass with its inputs; the loop's maps live in the fixture.
    bool run_pass(bool want_pgm, bool want_pvw) {
        MainRenderInputs inputs{engine(), copy_lanes, screen_source_textures, false, false, std::chrono::steady_clock::now(),
                                kWallClockUnixMs, std::chrono::milliseconds(40), multiviewer_keys, other_keys,
                                last_refresh, output_region_keys, target_sizes, bus_snapshots, want_pgm, want_pvw,
                                screen_composites, *state};
        return render_main_screen_pass(inputs);
    }

    std::unique_ptr<engine::EngineState> state;
    AsyncBlitLanes copy_lanes{AsyncBlitLimits{}};
    BlitTextureCache screen_source_textures;
    BlitTextureCache bus_snapshots;
    ScreenIdSet multiviewer_keys;
    ScreenIdSet other_keys;
    LastRefreshTimes last_refresh;
    ScreenIdSet output_region_keys;
    ScreenSourceSizeDemand target_sizes;
    TextureMap screen_composites;
};

TEST_F(RenderPass, ProgramAndPreviewShowTheirStacksAndFeedScreensThatShowThem) {
    use_size(640, 360);
    switcher::Screen main = switcher::Screen::create("main");
    main.pgm.layers = {solid("red", {1, 0, 0, 1})};
    main.pvw.layers = {solid("blue", {0, 0, 1, 1})};
    put_screen_layer_set_into_renderer(engine(), build_main_screen_layer_set(*state, main, engine(), {}));
    output_region_keys = {"main:pvw"};
    other_keys = {"main:pgm", "main:pvw"};

    ASSERT_TRUE(run_pass(true, true));
    const auto pgm = read(*renderer_pgm_composite_texture(engine()));
    const auto pvw = read(*renderer_pvw_composite_texture(engine()));
    ASSERT_EQ(pgm.width, 640u);
    ASSERT_EQ(pgm.height, 360u);
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{320u, 180u}, std::pair{639u, 359u}}) {
        expect_pixel(rgba(pgm, x, y), {255, 0, 0, 255}, 2, "program");
        expect_pixel(rgba(pvw, x, y), {0, 0, 255, 255}, 2, "preview");
    }
    // Both main buses were copied for their readers; only the region's bus keeps a full-size copy.
    ASSERT_TRUE(screen_source_textures.contains("main:pgm"));
    expect_pixel(rgba(read(*screen_source_textures.at("main:pgm")), 5, 5), {255, 0, 0, 255}, 2, "main:pgm copy");
    EXPECT_FALSE(bus_snapshots.contains("main:pgm"));
    ASSERT_TRUE(bus_snapshots.contains("main:pvw"));
    EXPECT_EQ(bus_snapshots.at("main:pvw"), screen_source_textures.at("main:pvw"));

    // A screen rendered after "main" shows its preview through a screen-source layer.
    switcher::Screen stage = switcher::Screen::create("stage");
    stage.pgm.layers = {showing("L1", "main", "pvw")};
    auto lists = build_metal_layers_for_screen("stage", stage, engine(), {});
    engine().set_render_scope("stage");
    engine().set_layers_dual(std::move(lists.pgm), std::move(lists.pvw));
    ASSERT_TRUE(engine().render_frame(engine().start_instant(), kWallClockUnixMs));
    expect_pixel(rgba(read(*renderer_pgm_composite_texture(engine())), 320, 180), {0, 0, 255, 255}, 2, "stage");
}

TEST_F(RenderPass, NoSnapshotsWithoutReaders) {
    use_size(64, 36);
    switcher::Screen main = switcher::Screen::create("main");
    main.pgm.layers = {solid("red", {1, 0, 0, 1})};
    put_screen_layer_set_into_renderer(engine(), build_main_screen_layer_set(*state, main, engine(), {}));
    ASSERT_TRUE(run_pass(false, false));
    EXPECT_TRUE(screen_source_textures.empty());
    EXPECT_TRUE(bus_snapshots.empty());
}

TEST_F(RenderPass, SourceTextureMapPrefersLiveTexturesThenBusSnapshots) {
    const auto composite = filled({1, 0, 0, 255});
    const auto pgm = filled({2, 0, 0, 255});
    const auto pvw = filled({3, 0, 0, 255});
    const auto other = filled({4, 0, 0, 255});
    const auto snapshot = filled({5, 0, 0, 255});
    const auto copy = filled({6, 0, 0, 255});
    const TextureMap composites{{"main", other}, {"stage", other}};
    const BlitTextureCache snapshots{{"stage:pvw", snapshot}, {"nocolon", snapshot}, {"main:pgm", snapshot}};
    const BlitTextureCache copies{{"stage:pvw", copy}, {"x:pgm", copy}, {"plain", copy}};
    const TextureMap sources = build_main_source_texture_map(composite, pgm, pvw, composites, snapshots, copies);
    const TextureMap expected{{"main", other},      {"main:mix", composite}, {"main:pgm", pgm},
                              {"main:pvw", pvw},    {"stage", other},        {"stage:pgm", other},
                              {"stage:mix", other}, {"stage:pvw", snapshot}, {"x:pgm", copy}};
    EXPECT_EQ(sources, expected);
}

TEST_F(RenderPass, PngSnapshotOfASolidScreen) {
    use_size(64, 36);
    switcher::Screen main = switcher::Screen::create("main");
    main.pgm.layers = {solid("solid", {30.0f / 255.0f, 20.0f / 255.0f, 10.0f / 255.0f, 1.0f})};
    put_screen_layer_set_into_renderer(engine(), build_main_screen_layer_set(*state, main, engine(), {}));
    ASSERT_TRUE(run_pass(false, false));
    const auto path = std::filesystem::temp_directory_path() / ("orvane-snapshot-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(save_texture_to_png(engine(), *renderer_pgm_composite_texture(engine()), path));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    std::filesystem::remove(path);
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 36u);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ((std::array<int, 4>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}),
                  (std::array<int, 4>{30, 20, 10, 255}))
            << "pixel " << i / 4;
    }
}

TEST_F(RenderPass, MultiviewerFrameShowsBordersAndLabels) {
    use_size(1920, 1080);
    switcher::Screen multiviewer = switcher::Screen::create("multiviewer");
    switcher::Layer left = showing("L1", "main", "pgm");
    left.transform = {{-0.5f, 0.0f}, {0.5f, 0.5f}, 0.0f};
    switcher::Layer right = showing("L2", "main", "pvw");
    right.transform = {{0.5f, 0.0f}, {0.5f, 0.5f}, 0.0f};
    right.z_order = 1;
    multiviewer.pgm.layers = {left, right};
    ScreenLayerInputs inputs;
    inputs.width = 1920;
    inputs.height = 1080;
    auto lists = build_metal_layers_for_screen("multiviewer", multiviewer, engine(), inputs);
    ASSERT_EQ(lists.pgm.size(), 14u);
    EXPECT_EQ(lists.pgm[2].id, "__multiviewer_border_top:multiviewer:L1");
    EXPECT_EQ(lists.pgm[2].z_order, 1001);
    EXPECT_EQ(lists.pgm.back().z_order, 1012);
    const auto& label = std::get<src::Text>(lists.pgm[7].source);
    EXPECT_EQ(label.text, "Screen LED:PGM | L1 | 960x540");

    engine().set_render_scope("multiviewer");
    engine().set_layers_dual(std::move(lists.pgm), std::move(lists.pvw));
    // Text is rasterised off the render thread and appears a few frames later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t lit_label_pixels = 0;
    BgraReadback frame;
    while (lit_label_pixels == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(engine().render_frame(engine().start_instant(), kWallClockUnixMs));
        frame = read(*renderer_pgm_composite_texture(engine()));
        lit_label_pixels = 0;
        for (std::uint32_t y = 274; y < 326; ++y) {
            for (std::uint32_t x = 4; x < 956; ++x) lit_label_pixels += rgba(frame, x, y)[0] > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(lit_label_pixels, 50u) << "the program tile's label text";
    // Tile L1 (program, red) spans x 0..960, y 270..810; L2 (preview, green) x 960..1920.
    expect_pixel(rgba(frame, 480, 271), {237, 53, 53, 255}, 12, "top border of the program tile");
    expect_pixel(rgba(frame, 1, 540), {237, 53, 53, 255}, 12, "left border of the program tile");
    expect_pixel(rgba(frame, 1440, 808), {45, 225, 85, 255}, 12, "bottom border of the preview tile");
    const auto inside = rgba(frame, 480, 600);
    EXPECT_LT(inside[0] + inside[1] + inside[2], 6) << "inside the program tile, no source yet";
    const auto strip = rgba(frame, 950, 320);
    EXPECT_LT(strip[0] + strip[1] + strip[2], 40) << "label strip";
}

}  // namespace
}  // namespace screen_assembly
