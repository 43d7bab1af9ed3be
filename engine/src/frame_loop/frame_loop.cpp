#include "frame_loop/frame_loop.hpp"


#include "common/log_line_stream.hpp"
#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/state_helpers.hpp"
#include "frame_loop/atlas_preview_stream.hpp"
#include "frame_loop/codec_probe.hpp"
#include "frame_loop/image_requests.hpp"
#include "frame_loop/layer_media_sync.hpp"
#include "frame_loop/media_cleanup.hpp"
#include "frame_loop/tick_media_refs.hpp"
#include "frame_loop/loop_media.hpp"
#include "frame_loop/main_preview_streams.hpp"
#include "frame_loop/main_screen_render.hpp"
#include "frame_loop/viewport_captures.hpp"
#include "frame_loop/output_windows.hpp"
#include "frame_loop/playback_metrics_publication.hpp"
#include "frame_loop/switcher_advance.hpp"
#include "frame_loop/switcher_requests.hpp"
#include "frame_loop/telemetry_publication.hpp"
#include "frame_loop/video_requests.hpp"
#include "metal_engine/metal_engine.hpp"
#include "screen_assembly/async_blit.hpp"
#include "storage/storage_manager.hpp"

namespace engine {

namespace {

// Two probes at a time keep a folder of clips from starving the decoders of
// a 2-core machine; more waiting than this means something is wrong and the
// load goes ahead without a hint instead.
constexpr std::size_t kCodecProbeWorkers = 2;
constexpr std::size_t kCodecProbeQueueLimit = 64;

std::unique_ptr<CodecProbePool> make_codec_probe_pool(std::vector<std::string> ffprobe_overrides) {
    return std::make_unique<CodecProbePool>(
        kCodecProbeWorkers, kCodecProbeQueueLimit,
        [overrides = std::move(ffprobe_overrides)](const std::string& path, const std::function<bool()>& cancelled) {
            return probe_video_codec_hint(path, kCodecProbeTimeout, cancelled, overrides);
        });
}

// Every clip frame goes to a VideoUploadSource, which can convert the
// decoder's own Y'CbCr planes on the GPU. A GPU does that pass for next to
// nothing; a software rasteriser spends about twice the CPU the decoding
// thread's conversion costs (bench_clip_upload), so there the decoders keep
// converting to BGRA8.
bool gpu_converts_decoded_planes(metal_engine::MetalEngine& renderer) {
    return !renderer.shared_device()->device().is_software();
}

// The loop waits on the real clock, and on the output window's refresh when
// it has one.
PacingWaits real_waits(metal_engine::MetalEngine& renderer) {
    return {[] { return PacingClock::now(); },
            [](PacingClock::time_point deadline) { sleep_until_monotonic(deadline); },
            [&renderer] { return renderer.wait_for_display_refresh(); }};
}

// A stage that throws loses its work for this tick; the loop goes on.
template <class F>
void run_stage(const char* name, F&& stage) {
    try {
        stage();
    } catch (const std::exception& error) {
        std::string key = "frame_loop:stage:";
        key += name;
        if (common::should_emit_throttled_log(key, std::chrono::seconds(2))) {
            std::string line = "[Render Loop] ";
            line += name;
            line += " failed: ";
            line += error.what();
            common::log_warn(line);
        }
    }
}

// Queues whose stages this engine does not have yet are still taken every
// tick, so producers cannot grow them without bound; what they held is
// reported (throttled) instead of applied.
template <class T>
void discard_unhandled(RequestQueue<T>& queue, const char* kind) {
    const std::size_t count = queue.take_all().size();
    if (count == 0) {
        return;
    }
    std::string key = "frame_loop:unhandled:";
    key += kind;
    if (common::should_emit_throttled_log(key, std::chrono::seconds(2))) {
        std::string line = "[Render Loop] ";
        line += std::to_string(count);
        line += ' ';
        line += kind;
        line += " request(s) not applied: not handled by this engine yet";
        common::log_warn(line);
    }
}

void discard_unhandled_requests(EngineState& state) {
    discard_unhandled(state.requests.timeline_render_requests, "timeline render");
    discard_unhandled(state.devices->airplay_requests, "AirPlay");
    discard_unhandled(state.requests.timeline_requests, "timeline");
    discard_unhandled(state.requests.grid_requests, "grid");
    discard_unhandled(state.requests.capture_requests, "capture");
    discard_unhandled(state.devices->desktop_capture_requests, "desktop capture");
    discard_unhandled(state.requests.text_generator_requests, "text generator");
    discard_unhandled(state.requests.shader_requests, "shader");
    discard_unhandled(state.requests.touch_requests, "TouchEngine");
}

FadingOutMedia fading_out_media(const metal_engine::MetalEngine& renderer) {
    auto refs = renderer.get_active_fadeout_media_refs();
    return {std::move(refs[0]), std::move(refs[2]), std::move(refs[3]), std::move(refs[4]), std::move(refs[6])};
}

// What the screens use this tick, then the loaded clips that nobody uses
// are paused or released.
void release_unused_media(FrameLoopContext& context, const RuntimeSnapshots& snapshots, PacingClock::time_point now) {
    EngineState& state = context.engine_state;
    TickMediaInputs inputs{&snapshots.timelines, &snapshots.grids, fading_out_media(context.renderer), {}};
    inputs.shader_input_media_ids = state.media.shader_input_media_refs.read()->media_ids;
    const TickMediaRefs refs = collect_tick_media_refs(*state.switching.switcher.read(), inputs);
    context.media_cleanup->run(*context.media, refs.used_video_ids, now);
}

// A tick can take seconds when a screen holds many layers or media is slow
// to open, so a shutdown is looked for between its stages too: the tick ends
// at the next stage boundary and the loop returns, instead of finishing a
// frame nobody will see.
void run_tick(FrameLoopContext& context, PacingClock::time_point tick_start) {
    EngineState& state = context.engine_state;
    const auto stopping = [&state] { return any_shutdown_requested(state); };
    run_stage("window events", [&] { sync_closed_output_windows(state, context.renderer); });
    run_stage("output restore", [&] {
        restore_saved_outputs_once(state, context.renderer, context.rendered_frame_count, context.outputs_restored);
    });
    context.video_requests->receive_probe_results();
    run_stage("output requests", [&] { apply_output_requests(state, context.renderer); });
    if (stopping()) return;
    run_stage("video requests", [&] { context.video_requests->early_drain(state, tick_start); });
    run_stage("image requests", [&] { apply_image_requests(state, context.renderer, tick_start); });
    if (stopping()) return;
    run_stage("switcher requests", [&] {
        apply_switcher_requests(state, *context.media, context.renderer, tick_start, *context.diagnostics);
    });
    // Which captures the screens need, through the timelines and grids they
    // show; the capture requests below are not applied by this engine yet,
    // so nothing starts or stops captures from it.
    CaptureSourcesInUse captures_in_use;
    run_stage("switcher advance", [&] {
        captures_in_use = advance_switcher_and_preload(state, context.renderer, tick_start);
    });
    discard_unhandled_requests(state);
    if (stopping()) return;
    RuntimeSnapshots snapshots;
    run_stage("layer media sync", [&] { snapshots = context.layer_media->run(state, context.renderer, tick_start); });
    run_stage("media cleanup", [&] { release_unused_media(context, snapshots, tick_start); });
    run_stage("main screen", [&] { context.main_screen->prepare(state, context.renderer); });
    run_stage("video requests", [&] { context.video_requests->late_drain(state, tick_start); });
    if (stopping()) return;
    if (context.main_screen->render(state, context.renderer, *context.copy_lanes, tick_start)) {
        ++context.rendered_frame_count;
        context.telemetry->count_rendered_frame();
    }
    if (stopping()) return;
    run_stage("shared surfaces", [&] { context.main_screen->publish_shared_surfaces(state, context.renderer); });
    run_stage("viewport captures", [&] {
        context.captures->run(state, context.renderer, context.main_screen->screen_source_textures(), tick_start);
    });
    PreviewTick previews;
    run_stage("preview preparation", [&] {
        previews = prepare_preview_tick(state);
        context.atlas->schedule_frame(previews, tick_start);
    });
    run_stage("main previews", [&] {
        context.main_previews->run(state, context.renderer, *context.copy_lanes, tick_start, previews,
                                   context.atlas->preview_textures());
    });
    if (stopping()) return;
    std::vector<std::string> screen_ids;
    run_stage("screen list", [&] { screen_ids = state.switching.switcher.read()->list_screens(); });
    run_stage("atlas", [&] { context.atlas->run(state, context.renderer, *context.copy_lanes, previews, screen_ids, tick_start); });
    run_stage("atlas cache", [&] { context.atlas->limit_cache(state, previews, screen_ids, tick_start); });
    // One wake-up for everything the preview stages published this tick.
    if (previews.h264_changed) {
        state.previews.notify_h264_update();
    }
    // Every render of the tick may have collected idle clips; they are gone
    // before the tick reports which clips are loaded.
    run_stage("collected media", [&] { context.media->unload_collected_clips(); });
    if (stopping()) return;
    run_stage("telemetry", [&] {
        const auto refresh_metrics = [&](MediaCaches& caches, double target_fps) {
            publish_video_playback_metrics(
                caches, context.renderer.collect_video_playback_metrics(target_fps, unix_time_ms_now()));
        };
        if (const auto fps = context.telemetry->publish(state, *context.media, tick_start, refresh_metrics)) {
            context.renderer.update_overlay(*fps, *state.compositions.composition_fps.read());
        }
    });
}

}  // namespace

bool any_shutdown_requested(const EngineState& state) {
    // The state's flag first; the process-wide one only when it is clear.
    return state.status.shutdown_requested() || SHUTDOWN_REQUESTED.load(std::memory_order_relaxed);
}

bool display_refresh_pacing_from(const char* value) {
    if (value == nullptr) {
        return true;
    }
    const std::string text = common::ascii_lowercase(common::trim_unicode_whitespace(value));
    return text == "1" || text == "true" || text == "yes" || text == "on";
}

FrameLoopContext::FrameLoopContext(EngineState& state, metal_engine::MetalEngine& renderer_in,
                                   metal_engine::video::DecoderThreads& decoder_threads,
                                   bool display_refresh_pacing_in, const StartupSwitches& switches)
    : engine_state(state),
      renderer(renderer_in),
      display_refresh_pacing(display_refresh_pacing_in),
      pacing{PacingClock::now(), {}},
      copy_lanes(std::make_unique<screen_assembly::AsyncBlitLanes>(
          screen_assembly::async_blit_limits_from(switches.async_blit_limits))),
      media(std::make_unique<LoopMedia>(
          metal_engine::video::default_video_decoder_factory(nullptr, decoder_threads, switches.video,
                                                             gpu_converts_decoded_planes(renderer_in)),
          state.media.storage ? std::optional(state.media.storage->root()) : std::nullopt,
          renderer_in)),
      video_requests(std::make_unique<VideoRequestStage>(*media, make_codec_probe_pool(switches.ffprobe_path_overrides),
                                                         &renderer_in)),
      main_screen(std::make_unique<MainScreenRender>(SharedSurfaceFileWriter{},
                                                     switches.main_screen_source_snapshots_on_demand)),
      main_previews(std::make_unique<MainPreviewStreams>()),
      atlas(std::make_unique<AtlasPreviewStream>(AtlasStreamSettings::from(switches), PacingClock::now())),
      telemetry(std::make_unique<TelemetryPublication>(PacingClock::now(), switches.video_info_update_interval_ticks)),
      captures(std::make_unique<ViewportCaptureStage>(state.status.event_tx)),
      layer_media(std::make_unique<LayerMediaSync>(PacingClock::now())),
      media_cleanup(std::make_unique<MediaCleanup>(std::chrono::milliseconds(switches.grid_idle_unload_grace_ms))),
      // Named here: a default location would be make_unique's own header.
      diagnostics(std::make_unique<common::LogLineStream>(common::LogLevel::info, std::source_location::current())) {
    // A shutdown is seen between the layers of a frame too, not only between
    // the stages of a tick.
    renderer.set_abandon_check([&state] { return any_shutdown_requested(state); });
    // Telemetry readers on any thread read the GPU's busy time from here on.
    *state.status.gpu_utilization_percent.write() = [busy = renderer.metal_device().shared_gpu_busy_time()] {
        return busy->utilization_percent_snapshot();
    };
}

FrameLoopContext::~FrameLoopContext() {
    // The checks refer to the state, which may end before the renderer does.
    renderer.set_abandon_check({});
    // Without the loop no GPU work is recorded, so the figure would only decay.
    *engine_state.status.gpu_utilization_percent.write() = {};
}

void run_frame_loop(FrameLoopContext& context) {
    const PacingWaits waits = real_waits(context.renderer);
    while (true) {
        const PacingClock::duration frame_interval = frame_interval_for_fps(*context.engine_state.compositions.composition_fps.read());
        if (!pace_pass(context.pacing, context.display_refresh_pacing, frame_interval, waits)) {
            continue;
        }
        if (any_shutdown_requested(context.engine_state)) {
            return;
        }
        // The one clock read of the tick: every stage and the renderer work
        // with this instant.
        run_tick(context, PacingClock::now());
    }
}

}  // namespace engine
