#pragma once
// One composition: draws an ordered list of compositor layers (element 0 at
// the bottom) into its texture with the layer shader, each layer reading the
// composition so far.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <map>
#include <optional>
#include <unordered_map>

#include "common/result.hpp"
#include "metal_engine/compositor_layer.hpp"
#include "metal_engine/compositor_settings.hpp"
#include "metal_engine/gpu_inflight.hpp"
#include "metal_engine/layer_pipeline_cache.hpp"
#include "metal_engine/metal_device.hpp"

namespace metal_engine {

class SurfaceOutput;

struct StrobePhaseState {
    float phase = 0.0f;
    float last_time_sec = 0.0f;
    float speed_hz = 0.0f;
};

// The uniform block of one layer draw: 35 four-float members, 560 bytes,
// laid out identically in the shader's std140 block.
struct LayerUniforms {
    std::array<std::array<float, 4>, 35> members{};
};
static_assert(sizeof(LayerUniforms) == 560);

// Fills the block for one layer (phase: its strobe phase this frame).
LayerUniforms fill_layer_uniforms(const CompositorLayer& layer, std::uint32_t width, std::uint32_t height,
                                  float strobe_phase);

class MetalCompositor {
public:
    // Fails with "Failed to compile shader: …" or "Failed to create pipeline: …",
    // or when the size cannot be made.
    static common::Result<std::unique_ptr<MetalCompositor>> create(std::shared_ptr<MetalDevice> device,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   const CompositorSwitches& switches = {});
    ~MetalCompositor();

    // `effect_time_sec` is the frame's time on the renderer's animation clock;
    // strobe phases advance by its steps, so a frame drawn again at the same
    // time draws the same phases.
    common::Result<platform::gpu::TexturePtr> composite(std::span<const CompositorLayer> layers, float effect_time_sec);
    // Asked before each layer is drawn; when it answers true the layers left
    // are not drawn. On a software GPU every layer of a large composition
    // costs a full-frame pass, so a quitting engine must not finish them.
    void set_abandon_check(std::function<bool()> check) { abandon_check_ = std::move(check); }
    // A live frame may be skipped when the GPU is still busy with as many
    // frames as may be in flight: composite then returns the previous
    // picture at once instead of waiting for the GPU. An export never skips.
    void set_skip_when_gpu_behind(bool skip) { skip_when_gpu_behind_ = skip; }
    std::uint64_t frames_skipped() const { return frames_skipped_; }
    // True when a live frame may be drawn now; false, counted as a skipped
    // frame, while the GPU still holds as many of this compositor's frames
    // as may be in flight after waiting `wait` for the oldest.
    bool ready_for_frame(std::chrono::milliseconds wait);
    const platform::gpu::TexturePtr& composite_texture() const { return composition_texture_; }

    // Full resize: waits for this compositor's GPU work, makes new targets and
    // a new shared surface (new id) even at the same size. A zero size or one
    // beyond the GPU's limit is refused and the old targets are kept.
    common::Result<void> resize(std::uint32_t width, std::uint32_t height);
    // Switches to another size for an offscreen render, reusing targets kept
    // per size (at most 4 sizes); the shared surface keeps its size.
    common::Result<void> resize_offscreen(std::uint32_t width, std::uint32_t height);

    // The transition mix's surface is never handed out, so it is not copied.
    void set_shared_surface_enabled(bool enabled);
    std::optional<std::uint32_t> get_iosurface_id() const;
    // Leaves the shared surface holding the newest main-size frame, read
    // back now when no reader was looking while it was drawn.
    void flush_shared_surface();

    float strobe_phase_for_layer(std::uint64_t key, float speed_hz, float now_sec);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    platform::gpu::PixelFormat pixel_format() const { return pixel_format_; }
    std::size_t strobe_phase_count() const { return strobe_phases_.size(); }
    std::size_t offscreen_target_count() const { return offscreen_targets_.size(); }
    InflightCommandBuffers& inflight() { return inflight_; }
    // Layer programs compiled so far, one per combination of needs (layer_shader_key.hpp).
    std::size_t layer_program_count() const { return pipelines_.size(); }

private:
    struct RenderTargets {
        platform::gpu::TexturePtr composition;
        platform::gpu::TexturePtr scratch;
    };
    MetalCompositor(std::shared_ptr<MetalDevice> device, LayerPipelineCache pipelines, platform::gpu::PixelFormat pixel_format,
                    std::size_t max_inflight);
    common::Result<RenderTargets> make_targets(std::uint32_t width, std::uint32_t height);
    // Hands the composition to the shared surface when it is the surface's size.
    void offer_to_surface();
    void make_shared_surface();
    common::Result<void> resize_impl(std::uint32_t width, std::uint32_t height, bool main);

    std::shared_ptr<MetalDevice> device_;
    LayerPipelineCache pipelines_;
    platform::gpu::TexturePtr composition_texture_;
    platform::gpu::TexturePtr scratch_texture_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, RenderTargets> offscreen_targets_;
    std::unordered_map<std::uint64_t, StrobePhaseState> strobe_phases_;
    std::unique_ptr<SurfaceOutput> output_;
    InflightCommandBuffers inflight_;
    // The target the last empty frame cleared, while it lives.
    std::weak_ptr<platform::gpu::Texture> known_clear_;
    std::function<bool()> abandon_check_;
    platform::gpu::PixelFormat pixel_format_;
    bool shared_surface_enabled_ = true;
    bool skip_when_gpu_behind_ = false;
    std::uint64_t frames_skipped_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace metal_engine
