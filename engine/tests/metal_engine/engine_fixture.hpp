#pragma once
// One renderer per test binary (GL context creation is the slow part on
// llvmpipe) and helpers to build layers, draw frames for chosen instants and
// read composition pixels.
#include <gtest/gtest.h>

#include <chrono>

#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_state.hpp"

namespace metal_engine::testing {

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 36;
// The wall clock frames are drawn for unless a test picks another
// (2023-11-14 22:13:20 UTC).
constexpr std::int64_t kWallClockUnixMs = 1'700'000'000'000;

class EngineTest : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    static void SetUpTestSuite() {
        if (!engine_) {
            auto created = MetalEngine::create(kWidth, kHeight, Clock::now());
            ASSERT_TRUE(created) << created.error();
            engine_ = std::move(*created);
        }
    }
    void SetUp() override {
        engine().set_transition_blend(0.0f);
        engine().set_bus_transition_style(BusTransitionStyle::Fade);
        engine().set_layers_dual({}, {});
        engine().set_render_scope("main");
        // State one test leaves behind must not reach the next.
        auto& e = state();
        e.fadeout_layers.clear();
        e.fadeout_snapshots.clear();
        e.layer_timelines.clear();
        e.pdf_fade_sequence = 0;
        e.videos.clear();
        e.current_frames.clear();
        e.previous_frames.clear();
        e.frame_jumps.clear();
        e.frame_update_times.clear();
        e.cached_frame_last_used.clear();
        e.cadence_states.clear();
        e.pending_video_restarts.clear();
        e.layer_video_switch_holds.clear();
        e.layer_current_videos.clear();
        e.upscaled_textures.clear();
        e.upscaled_texture_last_used.clear();
        e.text_generators.clear();
        e.text_generator_last_used.clear();
        e.last_composition_instant.reset();
        e.measured_composition_fps = 0.0;
        e.last_gc = e.start_instant;
    }
    static MetalEngine& engine() { return *engine_; }
    // What the renderer keeps between frames, for the steps tested one by one.
    static RenderState& state() { return render_state(*engine_); }

    // The instant `seconds` into the renderer's animation clock. Frames are
    // drawn for chosen instants, so what a test expects never depends on how
    // long the machine took to get there.
    static Clock::time_point at(double seconds) {
        return engine().start_instant() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    static common::Result<void> render_at(double seconds, bool pull = true,
                                          std::int64_t wall_clock_unix_ms = kWallClockUnixMs) {
        return engine().render_frame_with_video_pull(pull, at(seconds), wall_clock_unix_ms);
    }

    static Layer solid(std::string id, Rgba color) {
        Layer layer;
        layer.id = std::move(id);
        layer.source = sources::Solid{color};
        return layer;
    }
    static Layer image(std::string id, std::string media_id) {
        Layer layer;
        layer.id = std::move(id);
        layer.source = sources::Image{std::move(media_id)};
        return layer;
    }
    static platform::gpu::TexturePtr filled(std::array<std::uint8_t, 4> colour, std::uint32_t w = 2, std::uint32_t h = 2) {
        return make_texture(w, h, [colour](auto, auto) { return colour; });
    }
    // RGBA bytes at a pixel of a BGRA8 composition.
    static std::array<int, 4> pixel(const platform::gpu::TexturePtr& texture, std::uint32_t x, std::uint32_t y) {
        const auto bytes = texture->read_pixels();
        const std::size_t i = (static_cast<std::size_t>(y) * texture->width() + x) * 4;
        return {bytes[i + 2], bytes[i + 1], bytes[i], bytes[i + 3]};
    }
    // An RGBA8 texture of w x h filled by a function of the pixel.
    template <class Fn>
    static platform::gpu::TexturePtr make_texture(std::uint32_t w, std::uint32_t h, Fn colour_of) {
        auto texture = platform::gpu::Texture::create(engine().metal_device().device(), w, h, platform::gpu::PixelFormat::rgba8);
        EXPECT_TRUE(texture);
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::array<std::uint8_t, 4> c = colour_of(x, y);
                bytes.insert(bytes.end(), c.begin(), c.end());
            }
        }
        (*texture)->upload(bytes);
        return *texture;
    }

    static void expect_pixel(std::array<int, 4> actual, std::array<int, 4> expected, int tolerance,
                             const std::string& what) {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " channel " << i;
    }

    static std::unique_ptr<MetalEngine> engine_;
};

inline std::unique_ptr<MetalEngine> EngineTest::engine_;

}  // namespace metal_engine::testing
