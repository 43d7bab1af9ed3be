#include "frame_loop/switcher_requests.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/concat.hpp"
#include "common/logging.hpp"
#include "engine_state/engine_state.hpp"
#include "frame_loop/frame_loop.hpp"
#include "frame_loop/loop_media.hpp"
#include "metal_engine/metal_engine.hpp"
#include "engine_state/state_helpers.hpp"
#include "frame_loop/take_helpers.hpp"
#include "screen_assembly/screen_ids.hpp"
#include "screen_assembly/take_support.hpp"

namespace engine {

namespace {

constexpr float kDefaultTakeDurationSeconds = 0.5f;

struct PreviewVideo {
    std::string video_id;
    bool restart_on_take = false;
    std::string start_policy;
};

// Read before the take changes the buses.
struct TakeMedia {
    std::set<std::string> program_video_ids;
    std::set<std::string> program_timer_keys;
    std::vector<PreviewVideo> preview_videos;
    std::vector<std::string> preview_text_layer_ids;
};

TakeMedia collect_take_media(const switcher::Screen& screen) {
    TakeMedia media;
    for (const switcher::Layer& layer : screen.pgm.layers) {
        if (const auto* video = layer.source.get_if<compositor::LayerSource::Video>()) {
            media.program_video_ids.insert(video->video_id);
        }
        if (auto key = take_timer_key(layer)) {
            media.program_timer_keys.insert(std::move(*key));
        }
    }
    for (const switcher::Layer& layer : screen.pvw.layers) {
        if (const auto* video = layer.source.get_if<compositor::LayerSource::Video>()) {
            media.preview_videos.push_back(
                {video->video_id, layer.restart_on_take,
                 switcher::Layer::normalize_video_start_policy(layer.video_start_policy)});
        }
        if (layer.source.get_if<compositor::LayerSource::Text>() != nullptr) {
            media.preview_text_layer_ids.push_back(layer.id);
        }
    }
    return media;
}

// The wall clock in the timers' signed range.
std::int64_t unix_ms_for_timers() {
    const UnixMillis now = timer_now_unix_ms();
    constexpr auto kLimit = static_cast<UnixMillis>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(now < kLimit ? now : kLimit);
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

// The clip lines and start-policy actions of a take or a cut ("TAKE"/"CUT").
void start_preview_videos(const TakeMedia& media, std::string_view word, LoopMedia& loop_media,
                          std::chrono::steady_clock::time_point now, std::ostream& diagnostics) {
    diagnostics << "[Switcher] " << word << " - Processing " << media.preview_videos.size() << " PVW videos, "
                << media.program_video_ids.size() << " already in PGM\n";
    for (const PreviewVideo& video : media.preview_videos) {
        const bool already_in_pgm = media.program_video_ids.contains(video.video_id);
        diagnostics << "[Switcher] " << word << " - Video: " << video.video_id
                    << ", already_in_pgm: " << bool_text(already_in_pgm)
                    << ", restart_on_take: " << bool_text(video.restart_on_take)
                    << ", start_policy: " << video.start_policy << '\n';
        if (video.start_policy == "manual") {
            diagnostics << "[Switcher] " << word << " - manual policy, cueing hidden at first frame: " << video.video_id
                        << '\n';
            loop_media.cue_video_for_manual_start(video.video_id);
        } else if (video.start_policy == "on_take") {
            diagnostics << "[Switcher] " << word << " - on_take policy, starting video now: " << video.video_id << '\n';
            loop_media.restart_video_for_switch(video.video_id, now);
        } else if (video.start_policy == "timecode") {
            diagnostics << "[Switcher] " << word << " - timecode policy, cueing video for external clock: "
                        << video.video_id << '\n';
            loop_media.cue_video_for_manual_start(video.video_id);
        } else if (video.restart_on_take) {
            diagnostics << "[Switcher] " << word << " - restarting video (restart_on_take=true): " << video.video_id
                        << '\n';
            loop_media.restart_video_for_switch(video.video_id, now);
        } else {
            diagnostics << "[Switcher] " << word << " - keeping video playback (restart_on_take=false): "
                        << video.video_id << '\n';
        }
    }
}

void log_multiviewer_refusal(std::string_view word, const std::string& screen_id) {
    std::string line = "[Switcher] Ignored ";
    line += word;
    line += " on multiviewer screen '";
    line += screen_id;
    line += '\'';
    common::log_warn(line);
}

std::set<std::string> video_ids_in_use(const switcher::Switcher& switcher) {
    std::set<std::string> ids;
    for (const auto& [screen_id, screen] : switcher.screens) {
        for (const switcher::LayerStack* stack : {&screen.pgm, &screen.pvw}) {
            for (const switcher::Layer& layer : stack->layers) {
                if (const auto* video = layer.source.get_if<compositor::LayerSource::Video>()) {
                    ids.insert(video->video_id);
                }
            }
        }
    }
    return ids;
}

using SwitcherWrite = Locked<switcher::Switcher>::Write;

// What a batch of requests works with besides the state.
struct TickContext {
    LoopMedia& media;
    metal_engine::MetalEngine& renderer;
    std::chrono::steady_clock::time_point now;
    std::ostream& diagnostics;
};

// Each arm may release the switcher lock while it talks to the media and
// takes it again before returning, so `switcher` is valid afterwards.
void apply_take(EngineState& state, std::optional<SwitcherWrite>& switcher, const SwitcherRequest& request,
                const TickContext& tick) {
    std::ostream& diagnostics = tick.diagnostics;
    const bool is_take = request.kind == SwitcherRequest::Kind::take;
    const std::string_view word = is_take ? "TAKE" : "CUT";
    if (screen_assembly::is_multiviewer_screen_id(request.screen_id)) {
        log_multiviewer_refusal(word, request.screen_id);
        return;
    }
    switcher::Screen* screen = (*switcher)->get_screen(request.screen_id);
    if (screen == nullptr) {
        return;
    }
    const TakeMedia take_media = collect_take_media(*screen);
    float duration_seconds = 0.0f;
    if (is_take) {
        duration_seconds = screen_assembly::resolve_take_duration_secs_from_slider_timings(
            *screen, take_duration_seconds(request.duration_ms).value_or(kDefaultTakeDurationSeconds));
    }
    // A timer reaching the programme for the first time starts from zero;
    // one already showing there keeps counting.
    const std::size_t restarted = screen_assembly::restart_promoted_timers_on_take(
        *screen, take_media.program_timer_keys, unix_ms_for_timers());
    if (restarted > 0) {
        diagnostics << "[Switcher] " << word << " - armed " << restarted << " promoted timer(s)\n";
    }
    if (is_take) {
        screen->take_with_transition(request.swap, request.transition.value_or(switcher::TransitionType::fade),
                                     duration_seconds, tick.now);
    } else {
        screen->cut(request.swap);
    }
    // The media calls run without the switcher lock, so control clients
    // reading the screens are not held up by clip seeks.
    switcher.reset();
    start_preview_videos(take_media, word, tick.media, tick.now, diagnostics);
    // Text timelines that fire on take start with the take, so a title
    // fades in as it reaches the programme rather than when it was added.
    tick.renderer.restart_text_timelines_on_take(request.screen_id, take_media.preview_text_layer_ids, tick.now);
    if (!is_take || duration_seconds <= 0.0f) {
        diagnostics << "[Switcher] " << word << " - Triggering fade-out for 0 PGM layers\n";
    } else {
        diagnostics << "[Switcher] TAKE - Bus fade active (" << common::two_decimals(duration_seconds)
                    << "s), keeping bus fade as transition master (no outgoing layer fadeout)\n";
    }
    diagnostics.flush();
    switcher.emplace(state.switching.switcher.write());
}

void apply_clear_pvw(EngineState& state, std::optional<SwitcherWrite>& switcher, const SwitcherRequest& request,
                     LoopMedia& media) {
    switcher::Screen* screen = (*switcher)->get_screen(request.screen_id);
    if (screen == nullptr) {
        return;
    }
    std::set<std::string> cleared;
    for (const switcher::Layer& layer : screen->pvw.layers) {
        if (const auto* video = layer.source.get_if<compositor::LayerSource::Video>()) {
            cleared.insert(video->video_id);
        }
    }
    screen->clear_pvw();
    if (cleared.empty()) {
        return;
    }
    const std::set<std::string> still_used = video_ids_in_use(**switcher);
    switcher.reset();
    for (const std::string& video_id : cleared) {
        if (still_used.contains(video_id)) {
            continue;
        }
        std::string line = "[Switcher] ClearPVW unloading orphaned video decoder: ";
        line += video_id;
        common::log_info(line);
        media.pause_video(video_id);
        media.unload_video(video_id);
    }
    switcher.emplace(state.switching.switcher.write());
}

}  // namespace

void apply_switcher_requests(EngineState& state, LoopMedia& media, metal_engine::MetalEngine& renderer,
                             std::chrono::steady_clock::time_point now, std::ostream& diagnostics) {
    const TickContext tick{media, renderer, now, diagnostics};
    // Queue first, then the switcher: producers append only after releasing
    // the switcher, so this order cannot deadlock with them.
    state.requests.switcher_requests.with_items([&](std::vector<SwitcherRequest>& queued) {
        if (queued.empty()) {
            return;
        }
        std::optional<SwitcherWrite> switcher(state.switching.switcher.write());
        for (const SwitcherRequest& request : queued) {
            // A full queue of takes on large screens is seconds of work that
            // a quitting engine need not do.
            if (any_shutdown_requested(state)) {
                break;
            }
            switch (request.kind) {
            case SwitcherRequest::Kind::take:
            case SwitcherRequest::Kind::cut:
                apply_take(state, switcher, request, tick);
                break;
            case SwitcherRequest::Kind::swap:
            case SwitcherRequest::Kind::copy_pgm_to_pvw:
                if (screen_assembly::is_multiviewer_screen_id(request.screen_id)) {
                    break;
                }
                if (switcher::Screen* screen = (*switcher)->get_screen(request.screen_id)) {
                    if (request.kind == SwitcherRequest::Kind::swap) {
                        screen->swap();
                    } else {
                        screen->copy_pgm_to_pvw();
                    }
                }
                break;
            case SwitcherRequest::Kind::clear_pvw:
                if (!screen_assembly::is_multiviewer_screen_id(request.screen_id)) {
                    apply_clear_pvw(state, switcher, request, media);
                }
                break;
            }
        }
        queued.clear();
    });
}

void advance_switcher(SwitcherState& switching, std::chrono::steady_clock::time_point now) {
    switching.switcher.write()->update(now);
}

void advance_switcher(SwitcherState& switching, std::chrono::steady_clock::time_point now, std::ostream& diagnostics) {
    switching.switcher.write()->update(now, diagnostics);
}

}  // namespace engine
