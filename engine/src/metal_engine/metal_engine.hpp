#pragma once
// The renderer: owns the GPU device, the programme, preview and mix
// compositors and the per-layer state that survives between frames, and
// turns one screen's programme and preview layer lists into compositions.
#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "metal_engine/image_decode_workers.hpp"
#include "metal_engine/layer.hpp"
#include "metal_engine/live_inputs.hpp"
#include "metal_engine/metal_device.hpp"
#include "metal_engine/playback_metrics.hpp"
#include "metal_engine/render_video.hpp"
#include "metal_engine/renderer_switches.hpp"
#include "metal_engine/texture_provider.hpp"
#include "platform/window/window_system.hpp"

namespace metal_engine {

struct RenderState;

// The picture of one display from the output manager: a texture, none when no
// display output is bound to that display, or an error.
using DisplayPictureFn = std::function<common::Result<std::optional<platform::gpu::TexturePtr>>(
    const platform::gpu::Texture& composition, std::size_t screen_index, std::uint32_t width, std::uint32_t height)>;

// Shared surface ids of the programme and preview compositions; none while
// a composition has no shared surface.
struct SharedSurfaceIds {
    std::optional<std::uint32_t> pgm;
    std::optional<std::uint32_t> pvw;
};

// How large a live-source layer's picture is, asked of its layer manager
// without waiting for it; none when unknown or busy.
using LiveLayerResolution =
    std::function<std::optional<std::pair<std::uint32_t, std::uint32_t>>(std::string_view layer_id)>;
struct LiveLayerResolutions {
    LiveLayerResolution ndi;
    LiveLayerResolution syphon;
    LiveLayerResolution desktop_capture;
    LiveLayerResolution orvane_display;
};

// The last audio control set for a live source.
struct AudioControl {
    float volume = 1.0f;
    bool muted = false;
    bool operator==(const AudioControl&) const = default;
};

// What the frame loop and the screen assembly may do to the renderer. What
// it keeps between frames lives in a `RenderState` of its own
// (render_state.hpp), which only the render pass's steps touch.
class MetalEngine {
public:
    // `created_at` is read by the caller: the animation clock of every render
    // counts from it, so a test that passes frame times in knows what each
    // frame shows.
    static common::Result<std::unique_ptr<MetalEngine>> create(std::uint32_t width, std::uint32_t height,
                                                               std::chrono::steady_clock::time_point created_at,
                                                               const RendererSwitches& switches = {},
                                                               void* native_display = nullptr,
                                                               LiveInputBackends backends = {});
    ~MetalEngine();
    MetalEngine(const MetalEngine&) = delete;
    MetalEngine& operator=(const MetalEngine&) = delete;

    // ---- what a tick hands over before a render ----
    void set_layers_dual(std::vector<Layer> pgm, std::vector<Layer> pvw);
    void set_render_scope(std::string scope);
    const std::string& scope() const;
    void set_transition_blend(float value);
    void set_transition_duration_secs(float seconds);
    void set_bus_transition_style(BusTransitionStyle style);
    // A take on `scope` at `now` puts the preview's layers `incoming_layer_ids`
    // on air: their text generators on either bus whose timeline fires on take
    // start it again. Layers that only leave the programme keep their
    // timelines, so they do not vanish in the middle of a transition.
    void restart_text_timelines_on_take(std::string_view scope, const std::vector<std::string>& incoming_layer_ids,
                                        std::chrono::steady_clock::time_point now);
    // Screen-source pictures by "screen:bus": the whole set for this render,
    // or one slot refreshed between the renders of a tick.
    void set_screen_source_textures(const std::unordered_map<std::string, platform::gpu::TexturePtr>& textures);
    void set_screen_source_texture(const std::string& key, platform::gpu::TexturePtr texture);
    // Whether the layers handed over show another screen's picture.
    bool shows_screen_sources() const;
    // Asked between the layers of a frame: true abandons the rest of it.
    void set_abandon_check(const std::function<bool()>& check);
    // Whether the compositors may skip a frame while the GPU is behind (live
    // rendering) or must draw every one (exports, tests of single frames).
    void set_skip_frames_when_gpu_behind(bool skip);
    // Frames the compositors skipped so far, over all of them.
    std::uint64_t frames_skipped() const;

    // ---- the render ----
    // `frame_time` is the instant the frame is drawn for: the frame loop
    // reads its clock once per tick and every screen of that tick is drawn
    // for the same instant. Animations, fades, transitions, text timelines,
    // strobes and the video reveal deadlines all follow it. Timer layers
    // show `wall_clock_unix_ms`, the wall clock (milliseconds since 1970)
    // read with it: a countdown or a time of day follows the wall clock,
    // which the monotonic clock does not. The renderer never reads a clock
    // of its own.
    common::Result<void> render_frame(std::chrono::steady_clock::time_point frame_time,
                                      std::int64_t wall_clock_unix_ms);
    common::Result<void> render_frame_with_video_pull(bool pull, std::chrono::steady_clock::time_point frame_time,
                                                      std::int64_t wall_clock_unix_ms);
    // The origin of the animation clock: the engine's creation instant.
    std::chrono::steady_clock::time_point start_instant() const;

    // Main composition size: new compositor targets and shared surfaces, new
    // shader target and preview textures, text drawn again, windows resized.
    // A zero size or one the GPU cannot hold is refused and nothing changes.
    common::Result<void> resize(std::uint32_t width, std::uint32_t height);
    // Another screen's size for an offscreen render, from per-size caches
    // (at most 4 sizes); text generators and windows are left alone.
    common::Result<void> resize_offscreen(std::uint32_t width, std::uint32_t height);
    std::pair<std::uint32_t, std::uint32_t> composition_size() const;

    // ---- what the last render left ----
    platform::gpu::TexturePtr get_composite_texture() const;
    platform::gpu::TexturePtr get_pgm_composite_texture() const { return get_composite_texture(); }
    // The programme and preview compositions, before any transition mix.
    platform::gpu::TexturePtr pgm_bus_texture() const;
    platform::gpu::TexturePtr pvw_bus_texture() const;
    SharedSurfaceIds shared_surface_ids() const;
    // Whether the last render mixed the buses entry by entry.
    bool transition_mix_active() const;

    // ---- media the layers draw ----
    void set_video_texture_provider(std::shared_ptr<VideoTextureProvider> provider);
    void insert_image(const std::string& media_id, platform::gpu::TexturePtr texture);
    void load_video(const std::string& video_id, std::shared_ptr<RenderVideoSource> video);
    // Drops the video, the frames pulled from it and its pending restart.
    void unload_video(const std::string& video_id);
    // The clips the periodic collection dropped since the last call; their
    // owner unloads them too, so they are reported as gone.
    std::vector<std::string> take_collected_video_ids();

    // ---- what the playback control keeps here per clip ----
    // Until a restart is accepted the render pass holds the clip's frames
    // back (see the reveal decision); arming again replaces the record.
    void arm_pending_video_restart(const std::string& video_id, bool manual_start, bool manual_reveal,
                                   double target_time, std::chrono::steady_clock::time_point now);
    std::optional<PendingVideoRestart> pending_video_restart(const std::string& video_id) const;
    void store_pending_video_restart(const std::string& video_id, const PendingVideoRestart& restart);
    void remove_pending_video_restart(const std::string& video_id);
    bool has_cached_video_frame(const std::string& video_id) const;
    // Every frame, timing and cadence entry of the clip.
    void invalidate_media_frame_cache(const std::string& media_id);
    // Timing and cadence only: the newest frame stays on screen.
    void invalidate_media_timing_cache_keep_current(const std::string& media_id,
                                                    std::chrono::steady_clock::time_point now);
    // One record per loaded clip, sorted by id. `composition_fps_hint` stands
    // in for the measured rate until a render has measured one.
    std::vector<VideoPlaybackMetrics> collect_video_playback_metrics(double composition_fps_hint,
                                                                     std::uint64_t sampled_at_unix_ms) const;
    // None when no video of that id is loaded.
    std::shared_ptr<RenderVideoSource> loaded_video(std::string_view video_id) const;
    // Media ids that layers fading out of a bus still show, by kind: video,
    // image, capture, AirPlay, NDI, Syphon, display-link, ISF shader, TouchEngine.
    std::array<std::set<std::string>, 9> get_active_fadeout_media_refs() const;
    // Pixel size of a loaded clip (0x0 before its first frame), an image
    // (also before its upload, from the file's header), a capture or another
    // live source with that id; none while unknown.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> get_media_dimensions(
        std::string_view media_id, const LiveLayerResolutions& managers = {}) const;

    // ---- still images: decoded on the engine's workers, uploaded by renders ----
    // Queues the decode; success means only that. An id already loaded or
    // queued is left as it is. `now` is the request's instant on the
    // frame loop's clock.
    common::Result<void> load_image(const std::string& media_id, const std::string& file_path,
                                    std::chrono::steady_clock::time_point now);
    // Uploads up to three decoded pictures; every render does this first.
    void process_pending_image_loads(std::chrono::steady_clock::time_point now);
    common::Result<void> upload_decoded_image(const std::string& media_id, DecodedImageData data);
    void unload_image(const std::string& media_id);
    // The uploaded picture of the id; none before its upload.
    platform::gpu::TexturePtr loaded_image(std::string_view media_id) const;
    // The generation of the id's latest load request; none when never asked or unloaded.
    std::optional<std::uint64_t> image_request_generation(std::string_view media_id) const;

    // ---- capture devices, shared by logical capture ids ----
    common::Result<void> start_capture(const std::string& capture_id, const std::string& device_id,
                                       std::uint32_t width, std::uint32_t height, double frame_rate,
                                       const std::optional<std::string>& connector);
    void stop_capture(const std::string& capture_id);
    std::string capture_owner_id(const std::string& capture_id) const;
    static bool connector_matches(const std::optional<std::string>& session_connector,
                                  const std::optional<std::string>& requested);
    std::shared_ptr<CaptureSession> get_capture_session_for_id(const std::string& capture_id) const;
    bool is_capture_running(const std::string& capture_id) const;
    std::vector<CaptureDeviceInfo> list_capture_devices() const;

    // ---- audio controls of live sources (volume clamped to 0..1) ----
    void set_capture_mute(const std::string& capture_id, bool muted);
    void set_capture_volume(const std::string& capture_id, float volume);
    void set_ndi_mute(const std::string& layer_id, bool muted);
    void set_ndi_volume(const std::string& layer_id, float volume);
    void set_airplay_mute(const std::string& receiver_id, bool muted);
    void set_airplay_volume(const std::string& receiver_id, float volume);
    std::optional<AudioControl> capture_audio_control(const std::string& capture_id) const;
    std::optional<AudioControl> ndi_audio_control(const std::string& layer_id) const;
    std::optional<AudioControl> airplay_audio_control(const std::string& receiver_id) const;

    // ---- live-source texture slots: the newest frame of each input layer ----
    void update_ndi_texture(const std::string& layer_id, platform::gpu::TexturePtr texture);
    void remove_ndi_texture(const std::string& layer_id);
    void update_syphon_texture(const std::string& layer_id, platform::gpu::TexturePtr texture);
    void remove_syphon_texture(const std::string& layer_id);
    void update_desktop_capture_texture(const std::string& capture_id, platform::gpu::TexturePtr texture);
    void remove_desktop_capture_texture(const std::string& capture_id);
    void update_orvane_display_nv12_textures(const std::string& layer_id, platform::gpu::TexturePtr luma,
                                             platform::gpu::TexturePtr chroma);
    void remove_orvane_display_texture(const std::string& layer_id);

    // ---- AirPlay receivers' frame decoders ----
    common::Result<void> add_airplay_native(const std::string& receiver_id,
                                            std::unique_ptr<NativeAirPlayDecoder> decoder);
    void remove_airplay_native(const std::string& receiver_id);
    std::vector<std::string> get_active_airplay_ids() const;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> get_airplay_resolution(const std::string& receiver_id) const;
    bool get_airplay_resolution_changed(const std::string& receiver_id);

    // ---- output windows (the engine's list; see window/engine_windows.cpp) ----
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
    // Titles every output window with the composition size, the measured and
    // target rates and the number of program and preview layers.
    void update_overlay(double fps, double target_fps);
    // Blocks until the chosen window's next refresh tick (bounded); false when
    // there is no window with a refresh timer to wait on.
    bool wait_for_display_refresh();

    // ---- the GPU, for copies and readbacks beside the render ----
    MetalDevice& metal_device();
    const std::shared_ptr<MetalDevice>& shared_device() const;
    // The window system the renderer's windows and display queries go through.
    platform::window_system::WindowSystem& window_system();

private:
    explicit MetalEngine(std::chrono::steady_clock::time_point created_at);
    common::Result<void> resize_impl(std::uint32_t width, std::uint32_t height, bool main);

    friend RenderState& render_state(MetalEngine& engine);
    friend const RenderState& render_state(const MetalEngine& engine);

    std::unique_ptr<RenderState> state_;
};

// Raster size of a text or timer layer: the layer's share of the composition,
// at least 64 pixels, at most the composition and 1920x1080.
std::pair<std::uint32_t, std::uint32_t> text_render_target_size_for_layer(std::uint32_t width, std::uint32_t height,
                                                                          float scale_x, float scale_y);

// Stable over runs; never 0.
std::uint64_t compositor_strobe_phase_key(std::string_view scope, std::string_view bus, std::string_view layer_id);
FlipMode effective_flip_for_layer(const Layer& layer);

}  // namespace metal_engine
