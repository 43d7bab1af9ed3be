// Copies on the GPU: cache textures per key, formats, readback, black and
// frozen viewports, and screen-source snapshots.
#include "state_fixture.hpp"
#include "render_fixture.hpp"
#include "screen_assembly/async_blit.hpp"
#include "screen_assembly/screen_source_snapshots.hpp"
#include "screen_assembly/texture_readback.hpp"

namespace screen_assembly {
namespace {

using testing::RenderTest;

class GpuCopies : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        state = testing::make_engine_state();
    }
    void set_viewport(bool ftb, bool freeze) { (*state->switching.viewport_effect_state.write())["main:pvw"] = {ftb, freeze}; }
    static platform::gpu::TexturePtr half_float(std::array<float, 4> rgba, std::uint32_t w, std::uint32_t h) {
        auto texture = make_texture(w, h, platform::gpu::PixelFormat::rgba16f);
        engine().metal_device().device().clear(*texture, rgba);
        return texture;
    }

    std::unique_ptr<engine::EngineState> state;
    AsyncBlitLanes lanes{AsyncBlitLimits{}};
    BlitTextureCache cache;
};

TEST_F(GpuCopies, CacheTexturesFollowSizeAndFormat) {
    const auto big = filled({10, 20, 30, 255}, 8, 6);
    ASSERT_TRUE(snapshot_texture_for_output_mapping(engine(), lanes, *big, "main:pgm", cache));
    const platform::gpu::TexturePtr first = cache.at("main:pgm");
    ASSERT_TRUE(snapshot_texture_for_output_mapping(engine(), lanes, *big, "main:pgm", cache));
    EXPECT_EQ(cache.at("main:pgm"), first) << "same size and format reuse the texture";

    const auto small = filled({10, 20, 30, 255}, 4, 2);
    ASSERT_TRUE(snapshot_texture_for_output_mapping(engine(), lanes, *small, "main:pgm", cache));
    EXPECT_NE(cache.at("main:pgm"), first);
    EXPECT_EQ(cache.at("main:pgm")->width(), 4u);

    const auto hdr = half_float({0.5f, 0.25f, 1.0f, 1.0f}, 4, 2);
    ASSERT_TRUE(snapshot_texture_for_output_mapping(engine(), lanes, *hdr, "main:pgm", cache));
    EXPECT_EQ(cache.at("main:pgm")->format(), platform::gpu::PixelFormat::rgba16f);

    // Stream and atlas copies are always 8-bit BGRA, converted on the GPU.
    BlitTextureCache stream_cache;
    const auto copied = snapshot_texture_for_stream(engine(), lanes, *hdr, "main:pgm", stream_cache, true);
    ASSERT_TRUE(copied);
    EXPECT_EQ((*copied)->format(), platform::gpu::PixelFormat::bgra8);
    expect_pixel(pixel(**copied, 1, 1), {128, 64, 255, 255}, 2, "half float converted to 8 bits");
    ASSERT_TRUE(snapshot_texture_for_atlas(engine(), lanes, *hdr, "atlas", stream_cache));
    engine().metal_device().device().finish();
    expect_pixel(pixel(*stream_cache.at("atlas"), 0, 0), {128, 64, 255, 255}, 2, "atlas copy");
}

TEST_F(GpuCopies, ReadbackGivesBgraRowsTopDown) {
    auto texture = make_texture(2, 2, platform::gpu::PixelFormat::rgba8);
    texture->upload(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 4});
    const auto readback = read_texture_bgra_bytes(engine(), *texture);
    ASSERT_TRUE(readback);
    EXPECT_EQ(readback->bytes,
              (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 3, 2, 1, 4}));
}

TEST_F(GpuCopies, BlackTexturesAreCachedPerSizeAndFormat) {
    BlitTextureCache black;
    const auto first = ensure_black_texture(engine(), "main:pvw", 16, 9, platform::gpu::PixelFormat::bgra8, black);
    ASSERT_TRUE(first);
    EXPECT_EQ(*ensure_black_texture(engine(), "main:pvw", 16, 9, platform::gpu::PixelFormat::bgra8, black), *first);
    expect_pixel(pixel(**first, 3, 3), {0, 0, 0, 255}, 0, "black");
    const auto smaller = ensure_black_texture(engine(), "main:pvw", 8, 4, platform::gpu::PixelFormat::bgra8, black);
    ASSERT_TRUE(smaller);
    EXPECT_NE(*smaller, *first);
    EXPECT_EQ(black.at("main:pvw"), *smaller);
}

TEST_F(GpuCopies, ViewportFadeToBlackAndFreeze) {
    BlitTextureCache frozen;
    BlitTextureCache black;
    const auto red = filled({255, 0, 0, 255}, 8, 4);
    const auto green = filled({0, 255, 0, 255}, 8, 4);
    const auto resolve = [&](const platform::gpu::TexturePtr& live) {
        auto shown = resolve_effective_preview_texture(engine(), lanes, *state, "main", "pvw", live, frozen, black);
        engine().metal_device().device().finish();
        return shown;
    };

    EXPECT_EQ(resolve(red), red) << "no viewport state";
    set_viewport(false, true);
    const auto held = resolve(red);
    ASSERT_NE(held, red);
    expect_pixel(pixel(*resolve(green), 0, 0), {255, 0, 0, 255}, 0, "freeze holds the first frame");
    const auto resized = resolve(filled({0, 0, 255, 255}, 4, 4));
    expect_pixel(pixel(*resized, 0, 0), {0, 0, 255, 255}, 0, "a size change takes a new frame");

    set_viewport(true, true);
    expect_pixel(pixel(*resolve(green), 0, 0), {0, 0, 0, 255}, 0, "fade to black wins");
    EXPECT_TRUE(frozen.empty());

    set_viewport(false, false);
    EXPECT_EQ(resolve(green), green);
    EXPECT_TRUE(frozen.empty());
}

TEST_F(GpuCopies, ScreenSourceSnapshotsShareOrScaleTheirCopies) {
    BlitTextureCache sources;
    BlitTextureCache snapshots;
    const auto picture = filled({9, 8, 7, 255}, 8, 4);
    // A region shows the key: one full-size copy, shared with the readers.
    ASSERT_TRUE(snapshot_texture_for_screen_source(engine(), lanes, *picture, "main:pgm", std::nullopt, true, sources, snapshots));
    EXPECT_EQ(sources.at("main:pgm"), snapshots.at("main:pgm"));
    // No region any more: the full-size copy goes.
    ASSERT_TRUE(snapshot_texture_for_screen_source(engine(), lanes, *picture, "main:pgm", std::pair{2u, 1u}, false, sources,
                                                   snapshots));
    EXPECT_FALSE(snapshots.contains("main:pgm"));
    EXPECT_EQ(sources.at("main:pgm")->width(), 8u) << "small sources are never scaled";
    engine().metal_device().device().finish();
    expect_pixel(pixel(*sources.at("main:pgm"), 1, 1), {9, 8, 7, 255}, 0, "copy");

    // A large source is scaled down to what its readers draw; a region still gets full size.
    const auto large = make_texture(4608, 2592, platform::gpu::PixelFormat::bgra8);
    ASSERT_TRUE(snapshot_texture_for_screen_source(engine(), lanes, *large, "big:pgm", std::pair{480u, 270u}, true, sources,
                                                   snapshots));
    EXPECT_EQ(snapshots.at("big:pgm")->width(), 4608u);
    EXPECT_EQ(sources.at("big:pgm")->width(), 480u);
    EXPECT_EQ(sources.at("big:pgm")->height(), 270u);

    push_screen_source_snapshot_to_engine(engine(), "big:pgm", sources);
    EXPECT_EQ(renderer_state().screen_source_textures.at("big:pgm"), sources.at("big:pgm"));
}

}  // namespace
}  // namespace screen_assembly
