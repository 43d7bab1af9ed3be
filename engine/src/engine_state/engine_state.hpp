#pragma once
// The engine's one shared state. Every part that is not the renderer reaches
// the engine through it. Each mutable member has its own lock so that a
// section reading the switcher never waits for one editing, say, the output
// configuration; counters and flags read without a lock are atomics.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "airplay/receivers.hpp"
#include "common/broadcast.hpp"
#include "compositor/layer_source.hpp"
#include "engine_state/blocking_work.hpp"
#include "desktop_capture/desktop_capture_layer_manager.hpp"
#include "engine_state/locked.hpp"
#include "engine_state/previews.hpp"
#include "engine_state/requests.hpp"
#include "engine_state/telemetry.hpp"
#include "grid/grid_registry.hpp"
#include "ipc/protocol/ipc_event.hpp"
#include "json/value.hpp"
#include "ndi/ndi_layer_manager.hpp"
#include "orvane_display/orvane_display_layer_manager.hpp"
#include "outputs/output_manager.hpp"
#include "presets/preset_manager.hpp"
#include "settings/app_settings.hpp"
#include "settings/settings_writer.hpp"
#include "storage/storage_manager.hpp"
#include "switcher/switcher.hpp"
#include "syphon/syphon_layer_manager.hpp"
#include "timeline/timeline_registry.hpp"
#include "webrtc/webrtc_manager.hpp"

namespace engine {

inline constexpr std::size_t kEventChannelCapacity = 256;
inline constexpr std::size_t kPreviewChannelCapacity = 16;

// Wakes every H.264 sender after an update. The sequence number is raised
// before the wake-up, so a woken sender that compares it sees the change.
class UpdateNotifier {
public:
    void notify_all(std::atomic<std::uint64_t>& sequence);
    // Waits until sequence differs from seen (or the wait times out); returns its value.
    std::uint64_t wait_for_change(const std::atomic<std::uint64_t>& sequence, std::uint64_t seen,
                                  std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

struct EngineState {
    // "Map" and "set" of the members are keyed by text.
    template <class V>
    using Map = std::unordered_map<std::string, V>;
    using Set = std::unordered_set<std::string>;
    using Bytes = std::vector<std::uint8_t>;

    // Loads the settings document of $HOME; a document that cannot be read
    // gives the defaults, silently (the start-up logs its own load result).
    static std::unique_ptr<EngineState> create(Capabilities capabilities,
                                               common::Broadcast<PreviewFrame> preview_tx,
                                               std::shared_ptr<storage::StorageManager> storage,
                                               std::shared_ptr<presets::PresetManager> presets);
    // The same construction from settings already in hand.
    static std::unique_ptr<EngineState> create_from_settings(settings::AppSettings settings,
                                                             Capabilities capabilities,
                                                             common::Broadcast<PreviewFrame> preview_tx,
                                                             std::shared_ptr<storage::StorageManager> storage,
                                                             std::shared_ptr<presets::PresetManager> presets);

    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    // The rules shared by every reader and writer of the members below.
    void request_shutdown();
    bool shutdown_requested() const;
    // The screen's own size (else the main composition size), normalised, at
    // the main composition rate clamped to 24..120.
    settings::CompositionSettings get_screen_composition_profile(const std::string& screen_id) const;
    void set_screen_composition_profile(const std::string& screen_id, settings::CompositionSettings profile);
    // (false, false) for a key never set.
    std::pair<bool, bool> viewport_effects(const std::string& viewport_bus_key) const;
    // Adds 1 to the screen's reset generation, staying at the maximum once there.
    void mark_h264_screen_stream_reset(const std::string& screen_id);
    // Raises h264_update_seq, then wakes every waiting sender.
    void notify_h264_update();
    bool is_grid_runtime_active(const std::string& grid_id) const;
    // The export job number: the current counter value, then the counter moves on.
    std::uint64_t take_timeline_render_job_id();

    Locked<compositor::CompositorState> compositor;
    Locked<switcher::Switcher> switcher;
    RequestQueue<outputs::OutputRequest> output_requests{"output"};
    RequestQueue<VideoRequest> video_requests{"video"};
    RequestQueue<ImageRequest> image_requests{"image"};
    RequestQueue<timeline::TimelineRequest> timeline_requests{"timeline"};
    RequestQueue<grid::GridRequest> grid_requests{"grid"};
    RequestQueue<timeline::TimelineRenderRequest> timeline_render_requests{"timeline render"};
    RequestQueue<TextGeneratorRequest> text_generator_requests{"text generator"};
    RequestQueue<CaptureRequest> capture_requests{"capture"};
    RequestQueue<desktop_capture::DesktopCaptureRequest> desktop_capture_requests{"desktop capture"};
    RequestQueue<airplay::AirPlayRequest> airplay_requests{"AirPlay"};
    RequestQueue<SwitcherRequest> switcher_requests{"switcher"};
    RequestQueue<ShaderRequest> shader_requests{"shader"};
    RequestQueue<TouchRequest> touch_requests{"TouchEngine"};
    Locked<TelemetryCollector> telemetry;
    const Capabilities capabilities;
    // Goes from false to true once: the signal thread and "engine.shutdown".
    Locked<bool> shutdown{false};
    common::Broadcast<PreviewFrame> preview_tx;
    Locked<std::pair<std::uint32_t, std::uint32_t>> composition_size;
    Locked<double> composition_fps;
    Locked<Map<settings::CompositionSettings>> screen_compositions;
    Locked<Map<CachedVideoInfo>> video_info_cache;
    Locked<Map<ipc::VideoPlaybackMetricsInfo>> video_playback_metrics;
    Locked<Map<CachedCaptureInfo>> capture_info_cache;
    Locked<Map<CachedDesktopCaptureInfo>> desktop_capture_info_cache;
    Locked<Map<CachedAirPlayInfo>> airplay_info_cache;
    Locked<Map<airplay::AirPlayReceiverConfig>> airplay_receivers;
    Locked<Map<CachedShaderInfo>> shader_info_cache;
    Locked<Map<CachedTouchInfo>> touch_info_cache;
    Locked<Map<CachedPdfInfo>> pdf_info_cache;
    Locked<Map<PdfAutoAdvanceRuntimeState>> pdf_auto_advance;
    Locked<ShaderInputMediaRefs> shader_input_media_refs;
    common::Broadcast<ipc::IpcEvent> event_tx;
    // Viewport bus key → effect switches; a missing key reads as (false, false).
    Locked<Map<std::pair<bool, bool>>> viewport_effect_state;
    // (screen id, bus "pgm"/"pvw", output file path)
    Locked<std::vector<std::tuple<std::string, std::string, std::string>>> pending_snapshot_captures;
    Locked<Map<airplay::NativeReceiverHandle>> native_airplay_receivers;
    // Written only by the start-up while it holds the only handle to the
    // state (it gets a unique_ptr), read-only once the state is shared.
    std::shared_ptr<PoisoningMutex<ndi::NdiLayerManager>> ndi_manager;
    std::shared_ptr<PoisoningMutex<syphon::SyphonLayerManager>> syphon_manager;
    std::shared_ptr<PoisoningMutex<desktop_capture::DesktopCaptureLayerManager>> desktop_capture_manager;
    std::shared_ptr<PoisoningMutex<orvane_display::OrvaneDisplayLayerManager>> orvane_display_manager;
    Locked<std::shared_ptr<webrtc::WebRTCManager>> webrtc_manager;
    const std::shared_ptr<storage::StorageManager> storage;
    const std::shared_ptr<presets::PresetManager> presets;
    Locked<timeline::TimelineRegistry> timelines;
    Locked<grid::GridRegistry> grids;
    Locked<Set> active_grid_runtimes;
    Locked<grid::GridProgramScreenLookupCache> grid_program_screen_lookup;
    Locked<Set> active_timeline_runtimes;
    // Key → expiry in Unix milliseconds.
    Locked<Map<std::uint64_t>> timeline_curve_overrides;
    Locked<std::unordered_map<std::uint64_t, timeline::TimelineRenderJobInfo>> timeline_render_jobs;
    // Each export takes the current value (fetch-and-add), so numbers start at 1.
    std::atomic<std::uint64_t> next_timeline_render_job{1};
    // Screen id → (program, preview).
    Locked<Map<std::pair<std::optional<webrtc::EncodedFrame>, std::optional<webrtc::EncodedFrame>>>>
        latest_screen_previews;
    Locked<std::optional<webrtc::EncodedFrame>> latest_atlas_frame;
    Locked<std::optional<json::Value>> latest_atlas_layout;
    std::atomic<std::size_t> atlas_subscribers{0};
    std::atomic<std::size_t> h264_subscribers{0};
    Locked<Map<std::size_t>> h264_screen_subscribers;
    // Screen id → (program, preview) subscribers.
    Locked<Map<std::pair<std::size_t, std::size_t>>> h264_screen_bus_subscribers;
    Locked<Map<std::string>> h264_screen_codecs;
    Locked<Map<std::pair<std::uint32_t, std::uint32_t>>> h264_screen_stream_sizes;
    // Canvas bounds a browser asked for, per timeline or grid preview screen.
    Locked<Map<std::pair<std::uint32_t, std::uint32_t>>> h264_canvas_limits;
    Locked<Map<std::uint64_t>> h264_screen_stream_resets;
    std::atomic<std::uint64_t> h264_update_seq{0};
    UpdateNotifier h264_update_notify;
    Locked<Set> keyframe_requested_screens;
    std::atomic<bool> atlas_keyframe_requested{false};
    Locked<std::optional<Bytes>> main_pgm_preview_bytes;
    Locked<std::optional<Bytes>> main_pvw_preview_bytes;
    Locked<std::optional<outputs::OutputManager>> output_manager;
    Locked<settings::AppSettings> settings;
    // Writers of `settings` hand a copy to it while they still hold the
    // settings lock, so copies arrive in the order of the changes; the copy
    // is written outside every engine lock. Closed by the clean-up, and
    // again on destruction, so the last change always reaches the disk.
    settings::SettingsWriter settings_writer;
    // Declared last so it is destroyed first: its jobs may use every member
    // above until the thread is joined.
    BlockingWork blocking_work{"ov-blocking"};

private:
    struct Parts;
    EngineState(Parts parts, Capabilities capabilities, common::Broadcast<PreviewFrame> preview_tx,
                std::shared_ptr<storage::StorageManager> storage, std::shared_ptr<presets::PresetManager> presets);
};

}  // namespace engine
