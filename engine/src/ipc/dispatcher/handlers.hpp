#pragma once
// Internal to the dispatcher: one `handle` overload per command it executes,
// found by overload resolution, so a command without one is answered as not
// supported yet. Each family's overloads live in a file of their own.
#include <cstdint>
#include <optional>

#include "engine_state/locked.hpp"
#include "ipc/protocol/command_types.hpp"
#include "ipc/response.hpp"

namespace engine {
class BlockingWork;
struct Compositions;
struct Devices;
struct EngineStatus;
struct MediaCaches;
struct PersistedSettings;
struct PreviewStreams;
struct RequestQueues;
struct SwitcherState;
struct TimelinesAndGrids;
}  // namespace engine
namespace outputs {
class OutputManager;
}  // namespace outputs

namespace ipc::dispatcher {

class LayerReleases;

// What every handler receives besides the command's members.
// The parts of the engine state the commands edit. The devices are reached
// only through their request queues and to read the managers' figures; the
// timelines and grids, which only the frame loop changes, only to read.
struct Request {
    engine::EngineStatus& status;
    engine::SwitcherState& switching;
    engine::Compositions& compositions;
    engine::RequestQueues& requests;
    engine::MediaCaches& media;
    engine::PreviewStreams& previews;
    engine::PersistedSettings& persisted;
    engine::BlockingWork& blocking_work;
    const LayerReleases& releases;  // for "layer.remove" only
    // The running outputs, whose regions follow a renamed or deleted screen.
    engine::Locked<std::optional<outputs::OutputManager>>& output_manager;
    engine::Devices& devices;
    const engine::TimelinesAndGrids& playback;
    std::optional<std::uint32_t> message_id;  // the request's, as the command handler read it
};

// Engine, outputs and compositor slots.
IpcResponse handle(const Ping& command, const Request& request);
IpcResponse handle(const OutputsList& command, const Request& request);
IpcResponse handle(const OutputCreate& command, const Request& request);
IpcResponse handle(const OutputDestroy& command, const Request& request);
IpcResponse handle(const TelemetrySubscribe& command, const Request& request);
IpcResponse handle(const LayerSet& command, const Request& request);
IpcResponse handle(const SceneReset& command, const Request& request);
IpcResponse handle(const Shutdown& command, const Request& request);

// Videos and images.
IpcResponse handle(const VideoLoad& command, const Request& request);
IpcResponse handle(const VideoUnload& command, const Request& request);
IpcResponse handle(const VideoPlay& command, const Request& request);
IpcResponse handle(const VideoPause& command, const Request& request);
IpcResponse handle(const VideoStop& command, const Request& request);
IpcResponse handle(const VideoSeek& command, const Request& request);
IpcResponse handle(const VideoSetLoop& command, const Request& request);
IpcResponse handle(const VideoSetPlaybackMode& command, const Request& request);
IpcResponse handle(const VideoSetSpeed& command, const Request& request);
IpcResponse handle(const VideoSetVolume& command, const Request& request);
IpcResponse handle(const VideoSetMute& command, const Request& request);
IpcResponse handle(const VideoGetInfo& command, const Request& request);
IpcResponse handle(const VideoSetDirection& command, const Request& request);
IpcResponse handle(const VideoSetSeekIn& command, const Request& request);
IpcResponse handle(const VideoSetSeekOut& command, const Request& request);
IpcResponse handle(const ImageLoad& command, const Request& request);
IpcResponse handle(const ImageUnload& command, const Request& request);

// Screens.
IpcResponse handle(const ScreenCreate& command, const Request& request);
IpcResponse handle(const ScreenDelete& command, const Request& request);
IpcResponse handle(const ScreenRename& command, const Request& request);
IpcResponse handle(const ScreensList& command, const Request& request);
IpcResponse handle(const BusGet& command, const Request& request);
IpcResponse handle(const BusNoteSet& command, const Request& request);
IpcResponse handle(const ViewportSet& command, const Request& request);
IpcResponse handle(const ViewportCapture& command, const Request& request);

// Composition sizes and rates, bus snapshots, the settings document.
IpcResponse handle(const SnapshotRequest& command, const Request& request);
IpcResponse handle(const CompositionGet& command, const Request& request);
IpcResponse handle(const CompositionSet& command, const Request& request);
IpcResponse handle(const SettingsGet& command, const Request& request);
IpcResponse handle(const SettingsSave& command, const Request& request);

// Switcher layers and takes.
IpcResponse handle(const LayerAdd& command, const Request& request);
IpcResponse handle(const LayerPatch& command, const Request& request);
IpcResponse handle(const LayerRemove& command, const Request& request);
IpcResponse handle(const SwitcherTake& command, const Request& request);
IpcResponse handle(const SwitcherCut& command, const Request& request);
IpcResponse handle(const SwitcherSwap& command, const Request& request);
IpcResponse handle(const SwitcherCopy& command, const Request& request);
IpcResponse handle(const SwitcherClearPvw& command, const Request& request);

}  // namespace ipc::dispatcher
