#include "frame_loop/tick_media_refs.hpp"

#include <algorithm>

#include "screen_assembly/screen_ids.hpp"
#include "switcher/switcher.hpp"

namespace engine {

namespace {

enum class Bus { pgm, pvw };

class Walk {
public:
    explicit Walk(TickMediaRefs& refs) : refs_(refs) {}

    void screen(const switcher::Screen& screen, bool internal) {
        internal_ = internal;
        for (const switcher::Layer& layer : screen.pgm.layers) {
            record(layer, Bus::pgm);
        }
        for (const switcher::Layer& layer : screen.pvw.layers) {
            record(layer, Bus::pvw);
        }
    }

private:
    void record(const switcher::Layer& layer, Bus bus) {
        const compositor::LayerSource& source = layer.source;
        if (const auto* video = source.get_if<compositor::LayerSource::Video>()) {
            // Met on an internal screen, a clip may need silencing; this is
            // known before whether a preview shares it with a program.
            if (internal_) {
                refs_.silence_candidate_video_ids.insert(video->video_id);
            }
            record_video(video->video_id, bus, layer.restart_on_take);
        } else if (const auto* capture = source.get_if<compositor::LayerSource::Capture>()) {
            record_live(capture->capture_id, bus, refs_.pgm_audible_capture_ids, refs_.silence_candidate_capture_ids);
        } else if (const auto* airplay = source.get_if<compositor::LayerSource::AirPlay>()) {
            record_live(airplay->airplay_id, bus, refs_.pgm_audible_airplay_ids, refs_.silence_candidate_airplay_ids);
        } else if (const auto* ndi = source.get_if<compositor::LayerSource::Ndi>()) {
            record_live(ndi->layer_id, bus, refs_.pgm_audible_ndi_ids, refs_.silence_candidate_ndi_ids);
        } else if (const auto* display = source.get_if<compositor::LayerSource::OrvaneDisplay>()) {
            record_display_link(display->layer_id, bus);
        }
        // A timeline or grid layer plays through decoder instances of its
        // own, which the runtime snapshots name; they carry none yet.
    }

    void record_video(const std::string& id, Bus bus, bool restart_on_take) {
        refs_.used_video_ids.insert(id);
        refs_.audio_routed_video_ids.insert(id);
        if (bus == Bus::pgm) {
            if (!internal_) {
                refs_.pgm_audible_video_ids.insert(id);
            }
            return;
        }
        // A preview that keeps playing on take carries on the program's
        // sound, so it must not be restarted or silenced apart from it.
        if (!restart_on_take && refs_.pgm_audible_video_ids.contains(id)) {
            refs_.shared_video_ids.insert(id);
        }
    }

    // Live sources are heard from a program bus only.
    void record_live(const std::string& id, Bus bus, std::set<std::string>& audible, std::set<std::string>& silence) {
        if (bus != Bus::pgm) {
            return;
        }
        (internal_ ? silence : audible).insert(id);
    }

    void record_display_link(const std::string& id, Bus bus) {
        refs_.active_display_link_ids.insert(id);
        if (internal_) {
            refs_.silence_candidate_display_link_ids.insert(id);
        } else if (bus == Bus::pgm) {
            refs_.pgm_audible_display_link_ids.insert(id);
        }
    }

    TickMediaRefs& refs_;
    bool internal_ = false;
};

}  // namespace

BusGains screen_bus_gains(const switcher::Screen& screen, bool internal_audio_screen) {
    if (internal_audio_screen) {
        return {0.0F, 0.0F};
    }
    const float blend = std::clamp(screen.get_blend_factor(), 0.0F, 1.0F);
    if (screen.transition.active) {
        return {1.0F - blend, blend};
    }
    return {1.0F, screen.pvw_audio_monitor ? 1.0F : 0.0F};
}

TickMediaRefs collect_tick_media_refs(const switcher::Switcher& switcher, const TickMediaInputs& inputs) {
    TickMediaRefs refs;
    refs.screen_ids = switcher.list_screens();
    Walk walk(refs);
    for (const std::string& id : refs.screen_ids) {
        const switcher::Screen* screen = switcher.get_screen(id);
        if (screen == nullptr) {
            continue;
        }
        const bool internal = screen_assembly::is_internal_audio_screen_id(id);
        refs.screen_bus_gains[id] = screen_bus_gains(*screen, internal);
        walk.screen(*screen, internal);
    }
    // A source that is still fading out is heard until its fade ends.
    for (const std::string& id : inputs.fading_out.video) {
        refs.used_video_ids.insert(id);
        refs.audio_routed_video_ids.insert(id);
        refs.pgm_audible_video_ids.insert(id);
    }
    refs.pgm_audible_airplay_ids.insert(inputs.fading_out.airplay.begin(), inputs.fading_out.airplay.end());
    refs.pgm_audible_capture_ids.insert(inputs.fading_out.capture.begin(), inputs.fading_out.capture.end());
    refs.pgm_audible_ndi_ids.insert(inputs.fading_out.ndi.begin(), inputs.fading_out.ndi.end());
    for (const std::string& id : inputs.fading_out.display_link) {
        refs.active_display_link_ids.insert(id);
        refs.pgm_audible_display_link_ids.insert(id);
    }
    refs.used_video_ids.insert(inputs.shader_input_media_ids.begin(), inputs.shader_input_media_ids.end());
    return refs;
}

}  // namespace engine
