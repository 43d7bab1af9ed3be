#pragma once
// What the renderer keeps between frames: its GPU objects, the layer lists of
// the screen being drawn, the transition settings and the per-layer and
// per-video tables. `MetalEngine` owns one and keeps it private; the render
// pass's own steps (pre-pass, caches, fade-outs, transition mix) work on it.
// No engine code outside this module includes this header: the frame loop
// and the screen assembly go through the operations of `MetalEngine`. Tests
// look into it to check a step and to reset the renderer they share.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "metal_engine/compositor_layer.hpp"
#include "metal_engine/fadeout_store.hpp"
#include "metal_engine/frame_blender.hpp"
#include "metal_engine/image_decode_workers.hpp"
#include "metal_engine/layer.hpp"
#include "metal_engine/layer_animation_pool.hpp"
#include "metal_engine/layer_timeline.hpp"
#include "metal_engine/live_inputs.hpp"
#include "metal_engine/metal_compositor.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/metal_device.hpp"
#include "metal_engine/render_video.hpp"
#include "metal_engine/renderer.hpp"
#include "metal_engine/text_generator.hpp"
#include "metal_engine/texture_provider.hpp"
#include "metal_engine/upscaler.hpp"
#include "platform/window/window_system.hpp"

namespace metal_engine {

class MetalEngine;
class MetalWindow;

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

struct RenderState {
    // `created_at` is the engine's creation instant, read by whoever creates
    // it: the animation clock counts from it and the first cache collection
    // waits a full period after it.
    explicit RenderState(std::chrono::steady_clock::time_point created_at);
    ~RenderState();
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    // ---- GPU objects, made once with the engine ----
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
    LayerAnimationPool animation_pool;

    // ---- what the frame loop hands over: layers, scope, transition ----
    std::vector<Layer> pgm_layers;
    std::vector<Layer> pvw_layers;
    std::uint32_t composition_width = 0;
    std::uint32_t composition_height = 0;
    std::string render_scope = "main";
    std::chrono::steady_clock::time_point start_instant;
    std::optional<std::chrono::steady_clock::time_point> last_composition_instant;
    double measured_composition_fps = 0.0;
    // From the start-up's switches (RendererSwitches).
    double video_display_fps_hint = 60.0;
    bool text_raster_async = false;
    std::optional<std::filesystem::path> window_preferences_file;
    platform::gpu::TexturePtr output_texture;
    float transition_blend = 0.0f;
    float transition_duration_secs = 0.5f;
    BusTransitionStyle bus_transition_style = BusTransitionStyle::Fade;
    bool transition_mix_active = false;

    // ---- media and generated content ----
    std::shared_ptr<VideoTextureProvider> video_provider;
    std::unordered_map<std::string, LoadedImage> images;
    // Declared before the generators, which hand it their jobs: it is joined
    // only after they are gone.
    TextRasterWorker text_raster_worker;
    std::unordered_map<std::string, TextGenerator> text_generators;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> text_generator_last_used;
    std::unordered_map<std::string, LayerTimeline> layer_timelines;
    std::unordered_map<std::string, platform::gpu::TexturePtr> shader_textures;
    std::unordered_map<std::string, platform::gpu::TexturePtr> touch_textures;

    // ---- still images: the decode workers and each id's progress ----
    // Sizes known before the upload (from the file's header).
    std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> image_dimensions;
    // The sequence number of the one job whose result counts, per id.
    std::unordered_map<std::string, std::uint64_t> pending_image_loads;
    std::unordered_map<std::string, std::uint64_t> image_request_generations;
    // Shared with the workers' decode function.
    std::shared_ptr<PixelBufferPool> pixel_buffers = std::make_shared<PixelBufferPool>();
    std::unique_ptr<ImageDecodeWorkers> image_workers;
    std::size_t next_image_worker = 0;
    std::deque<ImageDecodeResult> ready_image_results;
    std::uint64_t next_image_job_seq = 1;
    std::uint64_t next_image_request_generation = 1;
    // The GPU's largest texture side: no picture beyond it is decoded.
    std::uint32_t max_image_side_px = 0;
    platform::gpu::PboUpload image_upload;

    // ---- live inputs: capture sessions and their sharing, audio controls ----
    std::shared_ptr<CaptureBackend> capture_backend;
    std::shared_ptr<const PdfPages> pdf_pages;
    // Open sessions by the id that opened them (the owner); ordered, so the
    // session a new id joins is always the same one.
    std::map<std::string, std::shared_ptr<CaptureSession>> capture_sessions;
    std::unordered_map<std::string, std::string> capture_owners;
    std::unordered_map<std::string, std::size_t> capture_refcounts;
    std::unordered_map<std::string, AudioControl> capture_audio;
    std::unordered_map<std::string, AudioControl> ndi_audio;
    std::unordered_map<std::string, AudioControl> airplay_audio;
    std::map<std::string, std::unique_ptr<NativeAirPlayDecoder>> airplay_decoders;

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
    std::unordered_map<std::string, PendingVideoRestart> pending_video_restarts;
    std::unordered_map<std::string, LayerVideoSwitchHold> layer_video_switch_holds;
    std::unordered_map<std::string, std::string> layer_current_videos;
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
    std::chrono::steady_clock::time_point last_gc;
    // Clips the collection released, for their owner to forget as well.
    std::vector<std::string> collected_video_ids;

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
};

// The engine's state, for the render pass's steps and this module's tests.
RenderState& render_state(MetalEngine& engine);
const RenderState& render_state(const MetalEngine& engine);

}  // namespace metal_engine
