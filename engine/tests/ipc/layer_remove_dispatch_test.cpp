#include <ostream>
#include <utility>

#include "dispatch_fixture.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/request_queues.hpp"
#include "ipc/dispatcher/handlers.hpp"
#include "ipc/dispatcher/layer_releases.hpp"
#include "switcher/switcher.hpp"

// "layer.remove" lets go of what only the removed layer used: the frame
// loop's unloads, and the live receivers dropped at once, unless a layer
// left on any screen or a running grid's slot still needs them.

namespace dispatch_test {
namespace {

using Source = compositor::LayerSource;
using ipc::dispatcher::ActiveGridRuntimeRefs;
using ipc::dispatcher::LiveLayerKind;
using switcher::BusType;
using LiveRelease = std::pair<LiveLayerKind, std::string>;

// Hands the handler a chosen set of running grid slots and records which
// live receivers it drops.
class RecordingReleases final : public ipc::dispatcher::LayerReleases {
public:
    explicit RecordingReleases(ActiveGridRuntimeRefs refs) : refs_(std::move(refs)) {}
    ActiveGridRuntimeRefs collect_active_grid_runtime_refs() const override { return refs_; }
    void remove_live_layer(LiveLayerKind kind, const std::string& layer_id) const override {
        released.emplace_back(kind, layer_id);
    }
    mutable std::vector<LiveRelease> released;

private:
    ActiveGridRuntimeRefs refs_;
};

struct RemoveCase {
    const char* name;
    Source removed;                // the only layer on main's programme, L1
    std::vector<Source> elsewhere;  // on the preview bus of another screen
    ActiveGridRuntimeRefs grids;
    std::vector<std::string> video_unloads;
    std::vector<std::string> timeline_unloads;
    std::vector<std::string> grid_unloads;
    std::vector<LiveRelease> live_releases;
};
void PrintTo(const RemoveCase& test_case, std::ostream* out) { *out << test_case.name; }

Source video(std::string id) { return Source::Video{std::move(id)}; }
Source timeline(std::string id) { return Source::Timeline{std::move(id)}; }

class LayerRemoval : public DispatchTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(LayerRemoval, ReleasesOnlyWhatNothingElseNeeds) {
    const RemoveCase& test_case = GetParam();
    {
        auto switcher = state->switching.switcher.write();
        switcher->create_screen("side");
        ASSERT_EQ(*switcher->add_layer("main", BusType::pgm, test_case.removed), "L1");
        for (const Source& source : test_case.elsewhere) {
            ASSERT_TRUE(switcher->add_layer("side", BusType::pvw, source));
        }
    }
    take_events();
    const RecordingReleases releases(test_case.grids);
    const ipc::dispatcher::Request request{state->status,   state->switching, state->compositions,
                                           state->requests, state->media,     state->previews,
                                           state->persisted, state->blocking_work, releases,
                                           state->devices->output_manager, *state->devices,
                                           state->playback,  std::nullopt};

    const nlohmann::json reply = ipc::response_to_value(
        ipc::dispatcher::handle(ipc::LayerRemove{"main", "pgm", "L1"}, request));

    EXPECT_EQ(reply["type"], "ok");
    EXPECT_EQ(message_of(reply), "Layer L1 removed");
    EXPECT_EQ(state->switching.switcher.read()->get_layer("main", BusType::pgm, "L1"), nullptr);
    EXPECT_EQ(bus_changes(), (std::vector<std::pair<std::string, std::string>>{{"main", "pgm"}}));

    std::vector<std::string> videos;
    for (const auto& queued : state->requests.video_requests.take_all()) {
        EXPECT_EQ(queued.kind, engine::VideoRequest::Kind::unload);
        videos.push_back(queued.video_id);
    }
    std::vector<std::string> timelines;
    for (const auto& queued : state->requests.timeline_requests.take_all()) {
        EXPECT_EQ(queued.kind, timeline::TimelineRequest::Kind::unload);
        timelines.push_back(queued.timeline_id);
    }
    std::vector<std::string> grids;
    for (const auto& queued : state->requests.grid_requests.take_all()) {
        EXPECT_EQ(queued.kind, grid::GridRequest::Kind::unload);
        grids.push_back(queued.grid_id);
    }
    EXPECT_EQ(videos, test_case.video_unloads);
    EXPECT_EQ(timelines, test_case.timeline_unloads);
    EXPECT_EQ(grids, test_case.grid_unloads);
    EXPECT_EQ(releases.released, test_case.live_releases);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayerRemoval,
    ::testing::Values(
        RemoveCase{"last_clip", video("clip"), {}, {}, {"clip"}, {}, {}, {}},
        RemoveCase{"clip_still_shown_elsewhere", video("clip"), {video("clip")}, {}, {}, {}, {}, {}},
        RemoveCase{"clip_held_by_a_running_grid_slot", video("clip"), {}, {.video_ids = {"clip"}}, {}, {}, {}, {}},
        RemoveCase{"clip_with_blanks_held_by_a_grid_slot", video(" clip "), {}, {.video_ids = {"clip"}}, {}, {}, {}, {}},
        RemoveCase{"last_timeline", timeline(" Show.ovtl "), {}, {}, {}, {"Show"}, {}, {}},
        RemoveCase{"timeline_held_by_a_grid_slot", timeline("Show"), {}, {.timeline_ids = {"Show"}}, {}, {}, {}, {}},
        RemoveCase{"timeline_still_shown_elsewhere", timeline("Show"), {timeline("Show.OVTL")}, {}, {}, {}, {}, {}},
        RemoveCase{"last_grid", timeline("grid:Wall.grid"), {}, {}, {}, {}, {"Wall"}, {}},
        RemoveCase{"grid_held_by_another_grid", timeline("grid:Wall"), {}, {.grid_ids = {"Wall"}}, {}, {}, {}, {}},
        RemoveCase{"grid_still_shown_elsewhere", timeline("grid:Wall"), {timeline("grid: Wall ")}, {}, {}, {}, {}, {}},
        RemoveCase{"grid_slot_ids_do_not_hold_a_timeline", timeline("Wall"), {}, {.grid_ids = {"Wall"}}, {}, {"Wall"},
                   {}, {}},
        RemoveCase{"last_ndi_layer", Source::Ndi{"in1"}, {Source::Ndi{"in2"}}, {}, {}, {}, {},
                   {{LiveLayerKind::ndi, "in1"}}},
        RemoveCase{"ndi_input_still_shown", Source::Ndi{"in1"}, {Source::Ndi{"in1"}}, {}, {}, {}, {}, {}},
        RemoveCase{"last_syphon_layer", Source::Syphon{"s1"}, {Source::Ndi{"s1"}}, {}, {}, {}, {},
                   {{LiveLayerKind::syphon, "s1"}}},
        RemoveCase{"syphon_still_shown", Source::Syphon{"s1"}, {Source::Syphon{"s1"}}, {}, {}, {}, {}, {}},
        RemoveCase{"last_display_link_layer", Source::OrvaneDisplay{"d1"}, {}, {}, {}, {}, {},
                   {{LiveLayerKind::orvane_display, "d1"}}},
        RemoveCase{"display_link_still_shown", Source::OrvaneDisplay{"d1"}, {Source::OrvaneDisplay{"d1"}}, {}, {}, {},
                   {}, {}}),
    [](const ::testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dispatch_test
