#pragma once
// The engine's one shared state, in parts: each part is a struct of its own
// header, and a consumer that needs one part takes that part alone. Each
// mutable member has its own lock so that a section reading the switcher
// never waits for one editing, say, the output configuration; counters and
// flags read without a lock are atomics. The device-backed part is held
// behind a pointer, so this header and the modules that include it (the
// dispatcher, the web server) see no device module.
#include <memory>
#include <unordered_map>

#include "common/broadcast.hpp"
#include "engine_state/blocking_work.hpp"
#include "engine_state/compositions.hpp"
#include "engine_state/engine_status.hpp"
#include "engine_state/keyed.hpp"
#include "engine_state/media_caches.hpp"
#include "engine_state/persisted_settings.hpp"
#include "engine_state/preview_streams.hpp"
#include "engine_state/previews.hpp"
#include "engine_state/request_queues.hpp"
#include "engine_state/switcher_state.hpp"
#include "engine_state/telemetry.hpp"
#include "engine_state/timelines_and_grids.hpp"
#include "settings/app_settings.hpp"
//TRANSITION
#include "engine_state/devices.hpp"
//END

namespace engine {

struct Devices;

struct EngineState {
    // "Map" of the members is keyed by text.
    template <class V>
    using Map = engine::Map<V>;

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
    ~EngineState();

    EngineStatus status;
    SwitcherState switching;
    Compositions compositions;
    RequestQueues requests;
    MediaCaches media;
    PreviewStreams previews;
    TimelinesAndGrids playback;
    PersistedSettings persisted;
    // Never null: created with the state.
    const std::unique_ptr<Devices> devices;
    // Declared last so it is destroyed first: its jobs may use every part
    // above until the thread is joined.
    BlockingWork blocking_work{"ov-blocking"};

//TRANSITION
    decltype(SwitcherState::compositor)& compositor = switching.compositor;
    decltype(SwitcherState::switcher)& switcher = switching.switcher;
    decltype(SwitcherState::viewport_effect_state)& viewport_effect_state = switching.viewport_effect_state;
    std::pair<bool, bool> viewport_effects(const std::string& key) const { return switching.viewport_effects(key); }
    decltype(RequestQueues::video_requests)& video_requests = requests.video_requests;
    decltype(RequestQueues::image_requests)& image_requests = requests.image_requests;
    decltype(RequestQueues::timeline_requests)& timeline_requests = requests.timeline_requests;
    decltype(RequestQueues::grid_requests)& grid_requests = requests.grid_requests;
    decltype(RequestQueues::timeline_render_requests)& timeline_render_requests = requests.timeline_render_requests;
    decltype(RequestQueues::text_generator_requests)& text_generator_requests = requests.text_generator_requests;
    decltype(RequestQueues::capture_requests)& capture_requests = requests.capture_requests;
    decltype(RequestQueues::switcher_requests)& switcher_requests = requests.switcher_requests;
    decltype(RequestQueues::shader_requests)& shader_requests = requests.shader_requests;
    decltype(RequestQueues::touch_requests)& touch_requests = requests.touch_requests;
    decltype(RequestQueues::pending_snapshot_captures)& pending_snapshot_captures = requests.pending_snapshot_captures;
    decltype(Devices::output_requests)& output_requests = devices->output_requests;
    decltype(Devices::output_manager)& output_manager = devices->output_manager;
    decltype(Devices::desktop_capture_requests)& desktop_capture_requests = devices->desktop_capture_requests;
    decltype(Devices::airplay_requests)& airplay_requests = devices->airplay_requests;
    decltype(Devices::airplay_receivers)& airplay_receivers = devices->airplay_receivers;
    decltype(Devices::native_airplay_receivers)& native_airplay_receivers = devices->native_airplay_receivers;
    decltype(Devices::ndi_manager)& ndi_manager = devices->ndi_manager;
    decltype(Devices::syphon_manager)& syphon_manager = devices->syphon_manager;
    decltype(Devices::desktop_capture_manager)& desktop_capture_manager = devices->desktop_capture_manager;
    decltype(Devices::orvane_display_manager)& orvane_display_manager = devices->orvane_display_manager;
    decltype(Devices::webrtc_manager)& webrtc_manager = devices->webrtc_manager;
    decltype(EngineStatus::telemetry)& telemetry = status.telemetry;
    decltype(EngineStatus::capabilities)& capabilities = status.capabilities;
    decltype(EngineStatus::shutdown)& shutdown = status.shutdown;
    decltype(EngineStatus::event_tx)& event_tx = status.event_tx;
    void request_shutdown() { status.request_shutdown(); }
    bool shutdown_requested() const { return status.shutdown_requested(); }
    decltype(Compositions::composition_size)& composition_size = compositions.composition_size;
    decltype(Compositions::composition_fps)& composition_fps = compositions.composition_fps;
    decltype(Compositions::screen_compositions)& screen_compositions = compositions.screen_compositions;
    settings::CompositionSettings get_screen_composition_profile(const std::string& id) const { return compositions.get_screen_composition_profile(id); }
    void set_screen_composition_profile(const std::string& id, settings::CompositionSettings p) { compositions.set_screen_composition_profile(id, p); }
    decltype(MediaCaches::video_info_cache)& video_info_cache = media.video_info_cache;
    decltype(MediaCaches::video_playback_metrics)& video_playback_metrics = media.video_playback_metrics;
    decltype(MediaCaches::capture_info_cache)& capture_info_cache = media.capture_info_cache;
    decltype(MediaCaches::desktop_capture_info_cache)& desktop_capture_info_cache = media.desktop_capture_info_cache;
    decltype(MediaCaches::airplay_info_cache)& airplay_info_cache = media.airplay_info_cache;
    decltype(MediaCaches::shader_info_cache)& shader_info_cache = media.shader_info_cache;
    decltype(MediaCaches::touch_info_cache)& touch_info_cache = media.touch_info_cache;
    decltype(MediaCaches::pdf_info_cache)& pdf_info_cache = media.pdf_info_cache;
    decltype(MediaCaches::pdf_auto_advance)& pdf_auto_advance = media.pdf_auto_advance;
    decltype(MediaCaches::shader_input_media_refs)& shader_input_media_refs = media.shader_input_media_refs;
    decltype(MediaCaches::storage)& storage = media.storage;
    decltype(MediaCaches::presets)& presets = media.presets;
    decltype(PreviewStreams::preview_tx)& preview_tx = previews.preview_tx;
    decltype(PreviewStreams::latest_screen_previews)& latest_screen_previews = previews.latest_screen_previews;
    decltype(PreviewStreams::latest_atlas_frame)& latest_atlas_frame = previews.latest_atlas_frame;
    decltype(PreviewStreams::latest_atlas_layout)& latest_atlas_layout = previews.latest_atlas_layout;
    decltype(PreviewStreams::atlas_subscribers)& atlas_subscribers = previews.atlas_subscribers;
    decltype(PreviewStreams::h264_subscribers)& h264_subscribers = previews.h264_subscribers;
    decltype(PreviewStreams::h264_screen_subscribers)& h264_screen_subscribers = previews.h264_screen_subscribers;
    decltype(PreviewStreams::h264_screen_bus_subscribers)& h264_screen_bus_subscribers = previews.h264_screen_bus_subscribers;
    decltype(PreviewStreams::h264_screen_codecs)& h264_screen_codecs = previews.h264_screen_codecs;
    decltype(PreviewStreams::h264_screen_stream_sizes)& h264_screen_stream_sizes = previews.h264_screen_stream_sizes;
    decltype(PreviewStreams::h264_canvas_limits)& h264_canvas_limits = previews.h264_canvas_limits;
    decltype(PreviewStreams::h264_screen_stream_resets)& h264_screen_stream_resets = previews.h264_screen_stream_resets;
    decltype(PreviewStreams::h264_update_seq)& h264_update_seq = previews.h264_update_seq;
    decltype(PreviewStreams::h264_update_notify)& h264_update_notify = previews.h264_update_notify;
    decltype(PreviewStreams::keyframe_requested_screens)& keyframe_requested_screens = previews.keyframe_requested_screens;
    decltype(PreviewStreams::atlas_keyframe_requested)& atlas_keyframe_requested = previews.atlas_keyframe_requested;
    decltype(PreviewStreams::main_pgm_preview_bytes)& main_pgm_preview_bytes = previews.main_pgm_preview_bytes;
    decltype(PreviewStreams::main_pvw_preview_bytes)& main_pvw_preview_bytes = previews.main_pvw_preview_bytes;
    void mark_h264_screen_stream_reset(const std::string& id) { previews.mark_h264_screen_stream_reset(id); }
    void notify_h264_update() { previews.notify_h264_update(); }
    decltype(TimelinesAndGrids::timelines)& timelines = playback.timelines;
    decltype(TimelinesAndGrids::grids)& grids = playback.grids;
    decltype(TimelinesAndGrids::active_grid_runtimes)& active_grid_runtimes = playback.active_grid_runtimes;
    decltype(TimelinesAndGrids::grid_program_screen_lookup)& grid_program_screen_lookup = playback.grid_program_screen_lookup;
    decltype(TimelinesAndGrids::active_timeline_runtimes)& active_timeline_runtimes = playback.active_timeline_runtimes;
    decltype(TimelinesAndGrids::timeline_curve_overrides)& timeline_curve_overrides = playback.timeline_curve_overrides;
    decltype(TimelinesAndGrids::timeline_render_jobs)& timeline_render_jobs = playback.timeline_render_jobs;
    decltype(TimelinesAndGrids::next_timeline_render_job)& next_timeline_render_job = playback.next_timeline_render_job;
    bool is_grid_runtime_active(const std::string& id) const { return playback.is_grid_runtime_active(id); }
    std::uint64_t take_timeline_render_job_id() { return playback.take_timeline_render_job_id(); }
    decltype(PersistedSettings::settings)& settings = persisted.settings;
    decltype(PersistedSettings::settings_writer)& settings_writer = persisted.settings_writer;
//END

private:
    struct Restored;
    EngineState(Restored restored, Capabilities capabilities, common::Broadcast<PreviewFrame> preview_tx,
                std::shared_ptr<storage::StorageManager> storage, std::shared_ptr<presets::PresetManager> presets);
};

}  // namespace engine
