#pragma once
// The renderer: owns the GPU device, the programme, preview and mix
// compositors and the per-layer state that survives between frames, and
// turns one screen's programme and preview layer lists into compositions.
#include <chrono>
#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/result.hpp"
#include "metal_engine/compositor_layer.hpp"
#include "metal_engine/fadeout_store.hpp"
#include "metal_engine/frame_blender.hpp"
#include "metal_engine/layer.hpp"
#include "metal_engine/layer_timeline.hpp"
#include "metal_engine/metal_compositor.hpp"
#include "metal_engine/metal_device.hpp"
#include "metal_engine/render_video.hpp"
#include "metal_engine/renderer.hpp"
#include "metal_engine/renderer_switches.hpp"
#include "metal_engine/text_generator.hpp"
#include "metal_engine/texture_provider.hpp"
#include "metal_engine/upscaler.hpp"
#include "platform/window/window_system.hpp"

namespace metal_engine {

class MetalWindow;

// The picture of one display from the output manager: a texture, none when no
// display output is bound to that display, or an error.
using DisplayPictureFn = std::function<common::Result<std::optional<platform::gpu::TexturePtr>>(
    const platform::gpu::Texture& composition, std::size_t screen_index, std::uint32_t width, std::uint32_t height)>;

struct OffscreenPreviewTexture {
    platform::gpu::TexturePtr texture;
    std::uint32_t encoder_width = 0;
    std::uint32_t encoder_height = 0;
};

struct LoadedImage {
    platform::gpu::TexturePtr texture;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class MetalEngine {
public:
    static common::Result<std::unique_ptr<MetalEngine>> create(std::uint32_t width, std::uint32_t height,
                                                               const RendererSwitches& switches = {},
                                                               void* native_display = nullptr);

    void set_layers_dual(std::vector<Layer> pgm, std::vector<Layer> pvw);
    void set_render_scope(std::string scope);
    // `frame_time` is the instant the frame is drawn for: the frame loop
    // reads its clock once per tick and every screen of that tick is drawn
    // for the same instant. Animations, fades, transitions, text timelines,
    // strobes and the video reveal deadlines all follow it; the renderer
    // never reads a clock of its own.
    common::Result<void> render_frame(std::chrono::steady_clock::time_point frame_time);
    common::Result<void> render_frame_with_video_pull(bool pull, std::chrono::steady_clock::time_point frame_time);
    std::pair<std::uint32_t, std::uint32_t> composition_size() const { return {composition_width, composition_height}; }

    // Main composition size: new compositor targets and shared surfaces, new
    // shader target and preview textures, text drawn again, windows resized.
    // A zero size or one the GPU cannot hold is refused and nothing changes.
    common::Result<void> resize(std::uint32_t width, std::uint32_t height);
    // Another screen's size for an offscreen render, from per-size caches
    // (at most 4 sizes); text generators and windows are left alone.
    common::Result<void> resize_offscreen(std::uint32_t width, std::uint32_t height);

    // Output windows (the engine's list; see window/engine_windows.cpp).
    common::Result<void> create_window(const std::string& title, std::uint32_t width, std::uint32_t height);
    common::Result<void> create_display_output_window(std::size_t display_index);
    common::Result<void> ensure_dummy_window();
    common::Result<void> enable_window_for_screen(std::size_t display_index);
    common::Result<void> disable_window_for_screen(std::size_t display_index);
    bool has_window_for_screen(std::size_t display_index) const;
    bool process_events();
    std::vector<std::size_t> consume_closed_output_screens();
    // Shows the composition in every output window but the placeholder. A
    // window on a display asks `display_picture` (the output manager, with
    // the frame's named sources bound in by the caller) what to show there;
    // without it every window shows the composition.
    common::Result<void> present_to_windows_with_manager(const platform::gpu::Texture& composition,
                                                         const DisplayPictureFn* display_picture);
    // Blocks until the chosen window's next refresh tick (bounded); false when
    // there is no window with a refresh timer to wait on.
    bool wait_for_display_refresh();

    void set_transition_blend(float value);
    void set_transition_duration_secs(float seconds);
    void set_bus_transition_style(BusTransitionStyle style);
    platform::gpu::TexturePtr get_composite_texture() const;
    platform::gpu::TexturePtr get_pgm_composite_texture() const { return get_composite_texture(); }

    // A take on `scope` at `now` puts the preview's layers `incoming_layer_ids`
    // on air: their text generators on either bus whose timeline fires on take
    // start it again. Layers that only leave the programme keep their
    // timelines, so they do not vanish in the middle of a transition.
    void restart_text_timelines_on_take(std::string_view scope, const std::vector<std::string>& incoming_layer_ids,
                                        std::chrono::steady_clock::time_point now);

    void set_video_texture_provider(std::shared_ptr<VideoTextureProvider> provider) { video_provider = std::move(provider); }
    void insert_image(const std::string& media_id, platform::gpu::TexturePtr texture);

    MetalDevice& metal_device() { return *device; }
    const std::shared_ptr<MetalDevice>& shared_device() const { return device; }
    const std::string& scope() const { return render_scope; }

    // Fields, as the render pass and the media operations use them.
    std::shared_ptr<MetalDevice> device;
    // Full-screen texture copies; built with the engine so a blit shader that
    // does not compile stops the start-up.
    std::unique_ptr<MetalRenderer> renderer;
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
    std::unordered_map<std::string, platform::gpu::TexturePtr> shader_textures;
    std::unordered_map<std::string, platform::gpu::TexturePtr> touch_textures;
    std::vector<Layer> pgm_layers;
    std::vector<Layer> pvw_layers;
    std::uint32_t composition_width = 0;
    std::uint32_t composition_height = 0;
    std::string render_scope = "main";
    std::chrono::steady_clock::time_point start_instant = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> last_render_instant;
    double measured_fps = 0.0;
    // From the start-up's switches (RendererSwitches).
    double video_display_fps_hint = 60.0;
    bool text_raster_async = false;
    platform::gpu::TexturePtr output_texture;
    float transition_blend = 0.0f;
    float transition_duration_secs = 0.5f;
    BusTransitionStyle bus_transition_style = BusTransitionStyle::Fade;
    bool transition_mix_active = false;
    std::shared_ptr<VideoTextureProvider> video_provider;

    // ---- render pass state ----
    // Videos, their pulled frames and the restart, cadence and switch state.
    std::unordered_map<std::string, std::shared_ptr<RenderVideoSource>> videos;
    std::unordered_map<std::string, RenderVideoFrame> current_frames;
    std::unordered_map<std::string, RenderVideoFrame> previous_frames;
    std::unordered_map<std::string, FrameJump> frame_jumps;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> frame_update_times;
    // Last store or draw of a video's frame; the frame cache evicts by it.
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> cached_frame_last_used;
    std::unordered_map<std::string, VideoRenderCadenceState> cadence_states;
    std::unordered_map<std::string, PendingVideoRestart> pending_restarts;
    std::unordered_map<std::string, LayerVideoSwitchHold> layer_video_switch_holds;
    std::unordered_map<std::string, std::string> layer_last_videos;
    // Live-source texture slots, by input layer id (screen sources by screen:bus).
    std::unordered_map<std::string, platform::gpu::TexturePtr> ndi_textures;
    std::unordered_map<std::string, platform::gpu::TexturePtr> syphon_textures;
    std::unordered_map<std::string, platform::gpu::TexturePtr> desktop_capture_textures;
    std::unordered_map<std::string, platform::gpu::TexturePtr> orvane_display_textures;
    std::unordered_map<std::string, OrvaneNv12Textures> orvane_display_nv12_textures;
    std::unordered_map<std::string, platform::gpu::TexturePtr> screen_source_textures;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> touch_warning_times;
    // Layers fading out after they left the programme.
    std::map<std::string, FadeoutEntry> fadeout_layers;
    std::unordered_map<std::string, FadeoutOrvaneTextureSnapshot> fadeout_snapshots;
    std::uint64_t pdf_fade_sequence = 0;
    std::unordered_map<std::string, platform::gpu::TexturePtr> upscaled_textures;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> upscaled_texture_last_used;
    std::chrono::steady_clock::time_point last_gc = std::chrono::steady_clock::now();

    // ---- compositions, previews and windows ----
    std::uint32_t encoder_width = 0;
    std::uint32_t encoder_height = 0;
    platform::gpu::TexturePtr preview_texture;
    platform::gpu::TexturePtr shader_target_texture;
    std::map<std::pair<std::uint32_t, std::uint32_t>, platform::gpu::TexturePtr> offscreen_shader_targets;
    std::map<std::pair<std::uint32_t, std::uint32_t>, OffscreenPreviewTexture> offscreen_preview_textures;
    // Before the windows, which it outlives.
    platform::window_system::WindowSystem window_system;
    std::vector<std::unique_ptr<MetalWindow>> windows;

    ~MetalEngine();

private:
    MetalEngine() = default;
    common::Result<void> resize_impl(std::uint32_t width, std::uint32_t height, bool main);
};

// Raster size of a text or timer layer: the layer's share of the composition,
// at least 64 pixels, at most the composition and 1920x1080.
std::pair<std::uint32_t, std::uint32_t> text_render_target_size_for_layer(std::uint32_t width, std::uint32_t height,
                                                                          float scale_x, float scale_y);

// Stable over runs; never 0.
std::uint64_t compositor_strobe_phase_key(std::string_view scope, std::string_view bus, std::string_view layer_id);
FlipMode effective_flip_for_layer(const Layer& layer);

}  // namespace metal_engine
