#pragma once
// One renderer per test binary (creating the GL context is the slow part on
// llvmpipe), a stand-in video and pixel reads of rendered textures.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_state.hpp"

namespace screen_assembly::testing {

// The wall clock frames are drawn for (2023-11-14 22:13:20 UTC).
constexpr std::int64_t kWallClockUnixMs = 1'700'000'000'000;

// A loaded video as the renderer's tables hold it, with what the assembly reads.
class FakeVideo final : public metal_engine::RenderVideoSource {
public:
    FakeVideo(float opacity, bool playing) : opacity_(opacity), playing_(playing) {}
    bool is_playing() const override { return playing_; }
    double fps() const override { return 30.0; }
    std::int8_t direction() const override { return 1; }
    std::size_t queued_frame_count() const override { return 0; }
    std::optional<double> newest_queued_frame_timestamp() const override { return std::nullopt; }
    bool cadence_lock_enabled_for_render() const override { return false; }
    std::optional<metal_engine::RenderVideoFrame> get_current_frame() override { return std::nullopt; }
    void set_display_fps_hint(double) override {}
    void set_video_visibility(bool visible) override { visibility_calls.push_back(visible); }
    void play() override {}
    float video_opacity() const override { return opacity_; }
    double duration() const override { return 10.0; }
    std::optional<double> seek_in() const override { return std::nullopt; }
    std::optional<double> seek_out() const override { return std::nullopt; }
    bool is_prores_source() const override { return false; }
    bool is_dxv_source() const override { return false; }
    double current_time() const override { return 0.0; }
    std::optional<ipc::DecoderMetricsInfo> decoder_metrics_snapshot() const override { return std::nullopt; }

    std::vector<bool> visibility_calls;

private:
    float opacity_;
    bool playing_;
};

class RenderTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kWidth = 64;
    static constexpr std::uint32_t kHeight = 36;

    static void SetUpTestSuite() {
        if (!engine_) {
            auto created = metal_engine::MetalEngine::create(kWidth, kHeight, std::chrono::steady_clock::now());
            ASSERT_TRUE(created) << created.error();
            engine_ = std::move(*created);
        }
    }
    void SetUp() override {
        auto& e = engine();
        e.set_transition_blend(0.0f);
        e.set_bus_transition_style(metal_engine::BusTransitionStyle::Fade);
        e.set_layers_dual({}, {});
        e.set_render_scope("main");
        // The renderer is shared by the binary's tests; what one leaves must
        // not reach the next.
        auto& kept = renderer_state();
        kept.videos.clear();
        kept.screen_source_textures.clear();
        kept.fadeout_layers.clear();
        kept.layer_timelines.clear();
    }
    static metal_engine::MetalEngine& engine() { return *engine_; }
    static metal_engine::RenderState& renderer_state() { return metal_engine::render_state(*engine_); }

    static std::shared_ptr<FakeVideo> add_video(const std::string& id, float opacity, bool playing) {
        auto video = std::make_shared<FakeVideo>(opacity, playing);
        engine().load_video(id, video);
        return video;
    }

    static platform::gpu::TexturePtr make_texture(std::uint32_t w, std::uint32_t h, platform::gpu::PixelFormat format) {
        auto texture = platform::gpu::Texture::create(engine().metal_device().device(), w, h, format);
        EXPECT_TRUE(texture) << (texture ? "" : texture.error());
        return texture ? *texture : nullptr;
    }
    // A BGRA8 texture of one colour (given as RGBA).
    static platform::gpu::TexturePtr filled(std::array<std::uint8_t, 4> rgba, std::uint32_t w = 4, std::uint32_t h = 4) {
        auto texture = make_texture(w, h, platform::gpu::PixelFormat::bgra8);
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < w * h; ++i) bytes.insert(bytes.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
        texture->upload(bytes);
        return texture;
    }
    // RGBA of one pixel of a BGRA8 or RGBA8 texture.
    static std::array<int, 4> pixel(const platform::gpu::Texture& texture, std::uint32_t x, std::uint32_t y) {
        const auto bytes = texture.read_pixels();
        const std::size_t i = (static_cast<std::size_t>(y) * texture.width() + x) * 4;
        if (texture.format() == platform::gpu::PixelFormat::rgba8) return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
        return {bytes[i + 2], bytes[i + 1], bytes[i], bytes[i + 3]};
    }
    static void expect_pixel(std::array<int, 4> actual, std::array<int, 4> expected, int tolerance,
                             const std::string& what) {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " channel " << i;
    }

    static inline std::unique_ptr<metal_engine::MetalEngine> engine_;
};

}  // namespace screen_assembly::testing
