#pragma once
// Which media and live sources the screens use in this tick, on which bus
// and on what kind of screen. Built once per tick from the switcher and read
// by the stages that set audio levels and release unused media.
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame_loop/runtime_snapshots.hpp"

namespace switcher {
class Switcher;
struct Screen;
}

namespace engine {

struct BusGains {
    float pgm_gain = 0.0F;
    float pvw_gain = 0.0F;
    bool operator==(const BusGains&) const = default;
};

struct TickMediaRefs {
    std::vector<std::string> screen_ids;
    std::map<std::string, BusGains> screen_bus_gains;
    std::set<std::string> used_video_ids;
    std::set<std::string> audio_routed_video_ids;
    std::set<std::string> pgm_audible_video_ids;
    std::set<std::string> pgm_audible_capture_ids;
    std::set<std::string> pgm_audible_airplay_ids;
    std::set<std::string> pgm_audible_ndi_ids;
    std::set<std::string> pgm_audible_display_link_ids;
    std::set<std::string> silence_candidate_video_ids;
    std::set<std::string> silence_candidate_capture_ids;
    std::set<std::string> silence_candidate_airplay_ids;
    std::set<std::string> silence_candidate_ndi_ids;
    std::set<std::string> silence_candidate_display_link_ids;
    std::set<std::string> active_display_link_ids;
    std::set<std::string> shared_video_ids;
};

// Media ids that layers still fading out of a bus show, by kind.
struct FadingOutMedia {
    std::set<std::string> video;
    std::set<std::string> capture;
    std::set<std::string> airplay;
    std::set<std::string> ndi;
    std::set<std::string> display_link;
};

struct TickMediaInputs {
    const TimelineRuntimeSnapshot* timelines = nullptr;
    const GridRuntimeSnapshot* grids = nullptr;
    FadingOutMedia fading_out;
    // Media ids that shader inputs read.
    std::set<std::string> shader_input_media_ids;
};

// Internal audio screens are silent; elsewhere the program is heard, and the
// preview only while a transition mixes it in or its monitor is on.
BusGains screen_bus_gains(const switcher::Screen& screen, bool internal_audio_screen);

TickMediaRefs collect_tick_media_refs(const switcher::Switcher& switcher, const TickMediaInputs& inputs);

}  // namespace engine
