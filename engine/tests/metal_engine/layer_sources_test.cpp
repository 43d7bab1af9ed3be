// Shapes, bi-planar video, the colour stage and cut-and-fill masks as the
// layer shader draws them, read back from the programme composition.
#include "engine_fixture.hpp"

namespace metal_engine::testing {
namespace {

constexpr Rgba kBlue{0, 0, 1, 1};

class LayerSourcesTest : public EngineTest {
protected:
    // RGBA bytes of the programme composition of these layers at (x, y).
    static std::array<int, 4> composite_at(const std::vector<CompositorLayer>& layers, std::uint32_t x,
                                           std::uint32_t y) {
        auto texture = state().pgm_compositor->composite(layers, 0.0f);
        EXPECT_TRUE(texture);
        return texture ? pixel(*texture, x, y) : std::array<int, 4>{};
    }

    static platform::gpu::TexturePtr plane(platform::gpu::PixelFormat format, std::uint32_t w, std::uint32_t h,
                                 std::vector<std::uint8_t> one_pixel) {
        auto texture = platform::gpu::Texture::create(engine().metal_device().device(), w, h, format);
        EXPECT_TRUE(texture);
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < w * h; ++i) bytes.insert(bytes.end(), one_pixel.begin(), one_pixel.end());
        (*texture)->upload(bytes);
        return *texture;
    }

    // A 4x4 bi-planar picture of one colour: 8-bit Y, Cb, Cr codes.
    static CompositorLayer nv12_layer(bool legacy, std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
        CompositorLayer layer;
        auto luma = plane(platform::gpu::PixelFormat::r8, 4, 4, {y});
        auto chroma = plane(platform::gpu::PixelFormat::rg8, 2, 2, {cb, cr});
        if (legacy) {
            layer.content = content::DisplayLinkNv12{luma, chroma};
        } else {
            layer.content = content::VideoNv12{luma, chroma};
        }
        layer.content_width = 4;
        layer.content_height = 4;
        layer.yuv_bit_depth = 8;
        return layer;
    }

    static CompositorLayer solid_layer(Rgba colour) {
        CompositorLayer layer;
        layer.content = content::Solid{colour};
        return layer;
    }
};

TEST_F(LayerSourcesTest, ShapesDrawTheirFillAndStrokeInsideTheOutline) {
    struct Case {
        const char* name;
        std::string kind;
        float stroke_width;
        std::uint32_t x, y;
        std::array<int, 4> expected;
    };
    // Size 0.5: the shape covers the middle half of the 64x36 layer (x 16..48, y 9..27).
    const Case cases[] = {
        {"rectangle centre is the fill", "rectangle", 0.0f, 32, 18, {255, 0, 0, 255}},
        {"outside the rectangle keeps what is below", "rectangle", 0.0f, 4, 18, {0, 0, 255, 255}},
        {"the stroke lies inside the edge", "rectangle", 0.1f, 46, 18, {0, 255, 0, 255}},
        {"inside the stroke is the fill", "rectangle", 0.1f, 40, 18, {255, 0, 0, 255}},
        {"ellipse leaves its bounding box corner out", "ellipse", 0.0f, 18, 10, {0, 0, 255, 255}},
        {"ellipse centre is the fill", "ellipse", 0.0f, 32, 18, {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        sources::Shape shape;
        shape.shape = c.kind;
        shape.fill_color = {1, 0, 0, 1};
        shape.stroke_color = {0, 1, 0, 1};
        shape.stroke_width = c.stroke_width;
        shape.size_x = shape.size_y = 0.5f;
        Layer layer;
        layer.id = "shape";
        layer.source = shape;
        engine().set_layers_dual({solid("bg", kBlue), layer}, {});
        ASSERT_TRUE(render_at(0.0)) << c.name;
        expect_pixel(pixel(engine().get_composite_texture(), c.x, c.y), c.expected, 2, c.name);
    }
}

TEST_F(LayerSourcesTest, BiplanarPicturesConvertByTheirKindRangeAndPrimaries) {
    struct Case {
        const char* name;
        CompositorLayer layer;
        std::array<int, 4> expected;
    };
    auto video = [](std::uint8_t y, std::uint8_t cb, std::uint8_t cr, bool full_range, PrimariesCode primaries) {
        CompositorLayer layer = nv12_layer(false, y, cb, cr);
        layer.yuv_full_range = full_range;
        layer.primaries = primaries;
        return layer;
    };
    const Case cases[] = {
        // Studio-range BT.709 red.
        {"video red", video(63, 102, 240, false, PrimariesCode::Bt709), {255, 0, 1, 255}},
        {"video red read with BT.2020 weights", video(63, 102, 240, false, PrimariesCode::Bt2020), {244, 0, 0, 255}},
        {"studio-range black", video(16, 128, 128, false, PrimariesCode::Bt709), {0, 0, 0, 255}},
        {"full-range code 16 stays above black", video(16, 128, 128, true, PrimariesCode::Bt709), {16, 16, 16, 255}},
        // The capture path's conversion reads the chroma channels the other
        // way round and swaps red and blue on output.
        {"legacy conversion", nv12_layer(true, 63, 102, 240), {254, 34, 19, 255}},
    };
    for (const auto& c : cases) {
        expect_pixel(composite_at({c.layer}, 20, 10), c.expected, 2, c.name);
    }
}

TEST_F(LayerSourcesTest, ColourStageToneMapsOnlyHdrTextures) {
    // Code 130 of a PQ texture: studio range expanded, PQ decoded to about
    // 115 cd/m2, ACES-mapped and sRGB-encoded to 235. An sRGB texture and a
    // generator are left as they are.
    const auto grey = filled({130, 130, 130, 255});
    auto texture_layer = [&](TransferCode transfer) {
        CompositorLayer layer;
        layer.content = content::Texture{grey};
        layer.content_width = layer.content_height = 2;
        layer.transfer = transfer;
        return layer;
    };
    CompositorLayer pq_generator = solid_layer({130.0f / 255, 130.0f / 255, 130.0f / 255, 1});
    pq_generator.transfer = TransferCode::Pq;
    const std::vector<std::pair<CompositorLayer, int>> cases{
        {texture_layer(TransferCode::Pq), 235},
        {texture_layer(TransferCode::Srgb), 130},
        {pq_generator, 130},
    };
    for (const auto& [layer, expected] : cases) {
        expect_pixel(composite_at({layer}, 8, 8), {expected, expected, expected, 255}, 1,
                     "transfer " + std::to_string(static_cast<int>(layer.transfer)));
    }
}

TEST_F(LayerSourcesTest, CutFillMasksReadLumaPlanesAndGenerators) {
    struct Case {
        const char* name;
        platform::gpu::TexturePtr mask_texture;
        CutFillMaskSource mask_source;
        std::uint32_t x, y;
        std::array<int, 4> expected;
    };
    const CutFillMaskSource texture_mask{};
    const Case cases[] = {
        // A white luma plane is full coverage, not the 21 % its red share would give.
        {"white luma plane keeps the layer", plane(platform::gpu::PixelFormat::r8, 2, 2, {255}), texture_mask, 32, 18,
         {255, 0, 0, 255}},
        {"black luma plane cuts the layer", plane(platform::gpu::PixelFormat::r8, 2, 2, {0}), texture_mask, 32, 18,
         {0, 0, 255, 255}},
        {"10-bit luma plane", plane(platform::gpu::PixelFormat::r16, 2, 2, {0xFF, 0xFF}), texture_mask, 32, 18,
         {255, 0, 0, 255}},
        {"a red colour texture still counts by its luminance", filled({255, 0, 0, 255}), texture_mask, 32, 18,
         {54, 0, 201, 255}},
        {"solid white generator mask", nullptr, CutFillMaskSource{1.0f, {1, 1, 1, 1}, {}, 0, 0}, 32, 18,
         {255, 0, 0, 255}},
        {"shape mask keeps its centre", nullptr, CutFillMaskSource{9.0f, {1, 1, 1, 1}, {}, 2.0f, 0}, 32, 18,
         {255, 0, 0, 255}},
        {"shape mask (ellipse of 0.88) cuts its corners", nullptr, CutFillMaskSource{9.0f, {1, 1, 1, 1}, {}, 2.0f, 0},
         1, 1, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        CompositorLayer fill = solid_layer({1, 0, 0, 1});
        fill.blend_mode = BlendMode::CutFill;
        fill.mask_texture = c.mask_texture;
        fill.mask_source = c.mask_source;
        fill.mask_transform = CutFillMaskTransform{0, 0, 1, 1, 0};
        expect_pixel(composite_at({solid_layer(kBlue), fill}, c.x, c.y), c.expected, 2, c.name);
    }
}

}  // namespace
}  // namespace metal_engine::testing
