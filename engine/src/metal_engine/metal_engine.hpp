#pragma once
// The renderer: owns the GPU device, the programme, preview and mix
// compositors and the per-layer state that survives between frames, and
// turns one screen's programme and preview layer lists into compositions.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/result.hpp"
#include "metal_engine/compositor_layer.hpp"
#include "metal_engine/frame_blender.hpp"
#include "metal_engine/layer.hpp"
#include "metal_engine/layer_timeline.hpp"
#include "metal_engine/metal_compositor.hpp"
#include "metal_engine/metal_device.hpp"
#include "metal_engine/text_generator.hpp"
#include "metal_engine/texture_provider.hpp"
#include "metal_engine/upscaler.hpp"

namespace metal_engine {

struct LoadedImage {
    gpu::TexturePtr texture;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class MetalEngine {
public:
    static common::Result<std::unique_ptr<MetalEngine>> create(std::uint32_t width, std::uint32_t height,
                                                               void* native_display = nullptr);

    void set_layers_dual(std::vector<Layer> pgm, std::vector<Layer> pvw);
    void set_render_scope(std::string scope);
    common::Result<void> render_frame();
    common::Result<void> render_frame_with_video_pull(bool pull);
    std::pair<std::uint32_t, std::uint32_t> composition_size() const { return {composition_width, composition_height}; }

    void set_transition_blend(float value);
    void set_transition_duration_secs(float seconds);
    void set_bus_transition_style(BusTransitionStyle style);
    gpu::TexturePtr get_composite_texture() const;
    gpu::TexturePtr get_pgm_composite_texture() const { return get_composite_texture(); }

    // Text layers whose timeline fires on take start it again.
    void restart_text_timelines_on_take();

    void set_video_texture_provider(std::shared_ptr<VideoTextureProvider> provider) { video_provider = std::move(provider); }
    void insert_image(const std::string& media_id, gpu::TexturePtr texture);

    MetalDevice& metal_device() { return *device; }
    const std::shared_ptr<MetalDevice>& shared_device() const { return device; }
    const std::string& scope() const { return render_scope; }

    // Fields, as the render pass and the media operations use them.
    std::shared_ptr<MetalDevice> device;
    std::unique_ptr<MetalCompositor> pgm_compositor;
    std::unique_ptr<MetalCompositor> pvw_compositor;
    std::unique_ptr<MetalCompositor> mix_compositor;
    std::unique_ptr<LayerUpscaler> layer_upscaler;
    std::unique_ptr<LayerUpscaler> aux_layer_upscaler;
    std::unique_ptr<FrameBlender> frame_blender;
    std::unordered_map<std::string, LoadedImage> images;
    std::unordered_map<std::string, TextGenerator> text_generators;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> text_generator_last_used;
    std::unordered_map<std::string, LayerTimeline> layer_timelines;
    std::unordered_map<std::string, gpu::TexturePtr> shader_textures;
    std::unordered_map<std::string, gpu::TexturePtr> touch_textures;
    std::vector<Layer> pgm_layers;
    std::vector<Layer> pvw_layers;
    std::uint32_t composition_width = 0;
    std::uint32_t composition_height = 0;
    std::string render_scope = "main";
    std::chrono::steady_clock::time_point start_instant = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> last_render_instant;
    double measured_fps = 0.0;
    gpu::TexturePtr output_texture;
    float transition_blend = 0.0f;
    float transition_duration_secs = 0.0f;
    BusTransitionStyle bus_transition_style = BusTransitionStyle::Fade;
    bool transition_mix_active = false;
    std::shared_ptr<VideoTextureProvider> video_provider;

private:
    MetalEngine() = default;
};

// Raster size of a text or timer layer: the layer's share of the composition,
// at least 64 pixels, at most the composition and 1920x1080.
std::pair<std::uint32_t, std::uint32_t> text_render_target_size_for_layer(std::uint32_t width, std::uint32_t height,
                                                                          float scale_x, float scale_y);

// Stable over runs; never 0.
std::uint64_t compositor_strobe_phase_key(std::string_view scope, std::string_view bus, std::string_view layer_id);
FlipMode effective_flip_for_layer(const Layer& layer);

}  // namespace metal_engine
