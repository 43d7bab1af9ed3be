#pragma once
// What the timelines and grids that screens show are playing in this tick:
// the decoder instances behind their layers. Timelines and grids do not play
// inside the frame loop yet, so the snapshots carry no entries and a
// timeline or grid layer contributes no media of its own.
namespace engine {

struct TimelineRuntimeSnapshot {};
struct GridRuntimeSnapshot {};

struct RuntimeSnapshots {
    TimelineRuntimeSnapshot timelines;
    GridRuntimeSnapshot grids;
};

}  // namespace engine
