#pragma once
// One control command as the dispatcher receives it, and its parse from the
// JSON text a TCP client or the browser's "/ws" sends. The command records
// themselves live in ipc/command_types.hpp, which only code that reads their
// members needs; this header stays light enough for the server and the
// dispatcher's entry to include everywhere.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.hpp"

namespace json {
struct Node;
}

namespace ipc {

// The closed vocabulary, in declaration order: a command's index in this
// variant is its place in the "expected one of" list and in every table.
struct Ping;
struct OutputsList;
struct OutputCreate;
struct OutputDestroy;
struct LayerSet;
struct SceneReset;
struct TelemetrySubscribe;
struct Shutdown;
struct VideoLoad;
struct VideoUnload;
struct VideoPlay;
struct VideoPause;
struct VideoStop;
struct VideoSeek;
struct VideoSetLoop;
struct VideoSetPlaybackMode;
struct VideoSetSpeed;
struct VideoSetVolume;
struct VideoSetMute;
struct VideoGetInfo;
struct PdfGetInfo;
struct PdfPageSet;
struct PdfPageNext;
struct PdfPagePrev;
struct VideoSetDirection;
struct VideoSetSeekIn;
struct VideoSetSeekOut;
struct ImageLoad;
struct ImageUnload;
struct TimelineCreate;
struct TimelineSave;
struct TimelineSync;
struct TimelineCurveInteractionOverride;
struct TimelineLoad;
struct TimelineList;
struct TimelineDelete;
struct TimelinePlay;
struct TimelinePause;
struct TimelineStop;
struct TimelineSeek;
struct TimelinePlayNextCue;
struct TimelinePlayFirstToNextCue;
struct TimelineRenderStart;
struct TimelineRenderStatus;
struct TimelineRenderCancel;
struct GridCreate;
struct GridSave;
struct GridSync;
struct GridLoad;
struct GridList;
struct GridDelete;
struct GridTrigger;
struct GridStopLayer;
struct GridClear;
struct GridPlayback;
struct GridSlotVideoSample;
struct GridThumbnailStore;
struct ShaderLoad;
struct ShaderUnload;
struct ShaderUpdateInput;
struct ShaderGetInfo;
struct TouchLoad;
struct TouchUnload;
struct TouchUpdateInput;
struct TouchGetInfo;
struct OvfxScan;
struct OvfxList;
struct OvfxLoad;
struct OvfxUnload;
struct OvfxAction;
struct OvfxParams;
struct TextGeneratorPlay;
struct TextGeneratorStop;
struct TextGeneratorReset;
struct LayerTimelinePlay;
struct LayerTimelineStop;
struct LayerTimelineReset;
struct StorageList;
struct StorageUpload;
struct StorageDelete;
struct StorageGetPath;
struct PresetSave;
struct PresetLoad;
struct PresetList;
struct PresetDelete;
struct PresetRename;
struct CaptureListDevices;
struct CaptureStart;
struct CaptureStop;
struct DesktopCaptureListSources;
struct DesktopCaptureStart;
struct DesktopCaptureStop;
struct DesktopCaptureListSessions;
struct ScreenCreate;
struct ScreenRename;
struct ScreenDelete;
struct ScreensList;
struct BusGet;
struct BusNoteSet;
struct ViewportSet;
struct ViewportCapture;
struct LayerAdd;
struct LayerRemove;
struct LayerPatch;
struct SwitcherTake;
struct SwitcherCut;
struct SwitcherSwap;
struct SwitcherCopy;
struct SwitcherClearPvw;
struct PixelhueListPresets;
struct PixelhueApplyPreset;
struct PixelhueTake;
struct PixelhueListScreens;
struct PixelhueListInterfaces;
struct PixelhueListLayers;
struct PixelhueUpsertLayer;
struct PixelhueSetLayerWindow;
struct PixelhueDeleteLayer;
struct SnapshotRequest;
struct CompositionGet;
struct CompositionSet;
struct AirPlayStart;
struct AirPlayStop;
struct AirPlayStartShm;
struct AirPlayStopShm;
struct AirPlayStartStdout;
struct AirPlayStopStdout;
struct AirPlayStartNative;
struct AirPlayStopNative;
struct AirPlayRename;
struct AirPlayGetResolution;
struct AirPlayList;
struct NdiDiscover;
struct NdiAddLayer;
struct NdiRemoveLayer;
struct NdiListLayers;
struct NdiGetLayerInfo;
struct NdiPtz;
struct SyphonDiscover;
struct SyphonAddLayer;
struct SyphonRemoveLayer;
struct SyphonListLayers;
struct SyphonGetLayerInfo;
struct OrvaneDisplayDiscover;
struct OrvaneDisplayAddLayer;
struct OrvaneDisplayGetThumbnail;
struct OrvaneDisplayRemoveLayer;
struct OrvaneDisplayListLayers;
struct OrvaneDisplayGetLayerInfo;
struct OrvaneDisplayRequestKeyframe;
struct OrvaneDisplaySetDecodeBitDepth;
struct OrvaneDisplayKeyboardAction;
struct SettingsGet;
struct SettingsSave;

using CommandVariant = std::variant<
    Ping,
    OutputsList,
    OutputCreate,
    OutputDestroy,
    LayerSet,
    SceneReset,
    TelemetrySubscribe,
    Shutdown,
    VideoLoad,
    VideoUnload,
    VideoPlay,
    VideoPause,
    VideoStop,
    VideoSeek,
    VideoSetLoop,
    VideoSetPlaybackMode,
    VideoSetSpeed,
    VideoSetVolume,
    VideoSetMute,
    VideoGetInfo,
    PdfGetInfo,
    PdfPageSet,
    PdfPageNext,
    PdfPagePrev,
    VideoSetDirection,
    VideoSetSeekIn,
    VideoSetSeekOut,
    ImageLoad,
    ImageUnload,
    TimelineCreate,
    TimelineSave,
    TimelineSync,
    TimelineCurveInteractionOverride,
    TimelineLoad,
    TimelineList,
    TimelineDelete,
    TimelinePlay,
    TimelinePause,
    TimelineStop,
    TimelineSeek,
    TimelinePlayNextCue,
    TimelinePlayFirstToNextCue,
    TimelineRenderStart,
    TimelineRenderStatus,
    TimelineRenderCancel,
    GridCreate,
    GridSave,
    GridSync,
    GridLoad,
    GridList,
    GridDelete,
    GridTrigger,
    GridStopLayer,
    GridClear,
    GridPlayback,
    GridSlotVideoSample,
    GridThumbnailStore,
    ShaderLoad,
    ShaderUnload,
    ShaderUpdateInput,
    ShaderGetInfo,
    TouchLoad,
    TouchUnload,
    TouchUpdateInput,
    TouchGetInfo,
    OvfxScan,
    OvfxList,
    OvfxLoad,
    OvfxUnload,
    OvfxAction,
    OvfxParams,
    TextGeneratorPlay,
    TextGeneratorStop,
    TextGeneratorReset,
    LayerTimelinePlay,
    LayerTimelineStop,
    LayerTimelineReset,
    StorageList,
    StorageUpload,
    StorageDelete,
    StorageGetPath,
    PresetSave,
    PresetLoad,
    PresetList,
    PresetDelete,
    PresetRename,
    CaptureListDevices,
    CaptureStart,
    CaptureStop,
    DesktopCaptureListSources,
    DesktopCaptureStart,
    DesktopCaptureStop,
    DesktopCaptureListSessions,
    ScreenCreate,
    ScreenRename,
    ScreenDelete,
    ScreensList,
    BusGet,
    BusNoteSet,
    ViewportSet,
    ViewportCapture,
    LayerAdd,
    LayerRemove,
    LayerPatch,
    SwitcherTake,
    SwitcherCut,
    SwitcherSwap,
    SwitcherCopy,
    SwitcherClearPvw,
    PixelhueListPresets,
    PixelhueApplyPreset,
    PixelhueTake,
    PixelhueListScreens,
    PixelhueListInterfaces,
    PixelhueListLayers,
    PixelhueUpsertLayer,
    PixelhueSetLayerWindow,
    PixelhueDeleteLayer,
    SnapshotRequest,
    CompositionGet,
    CompositionSet,
    AirPlayStart,
    AirPlayStop,
    AirPlayStartShm,
    AirPlayStopShm,
    AirPlayStartStdout,
    AirPlayStopStdout,
    AirPlayStartNative,
    AirPlayStopNative,
    AirPlayRename,
    AirPlayGetResolution,
    AirPlayList,
    NdiDiscover,
    NdiAddLayer,
    NdiRemoveLayer,
    NdiListLayers,
    NdiGetLayerInfo,
    NdiPtz,
    SyphonDiscover,
    SyphonAddLayer,
    SyphonRemoveLayer,
    SyphonListLayers,
    SyphonGetLayerInfo,
    OrvaneDisplayDiscover,
    OrvaneDisplayAddLayer,
    OrvaneDisplayGetThumbnail,
    OrvaneDisplayRemoveLayer,
    OrvaneDisplayListLayers,
    OrvaneDisplayGetLayerInfo,
    OrvaneDisplayRequestKeyframe,
    OrvaneDisplaySetDecodeBitDepth,
    OrvaneDisplayKeyboardAction,
    SettingsGet,
    SettingsSave>;

inline constexpr std::size_t kCommandCount = 154;

// Holds its record behind a pointer so that this header needs only the
// records' names, not their members; copies are deep.
class IpcCommand {
public:
    IpcCommand();  // "engine.ping"
    // A factory rather than a constructor: a converting constructor would make
    // every copy of an IpcCommand look at the variant, which is incomplete here.
    static IpcCommand of(CommandVariant command);
    IpcCommand(const IpcCommand& other);
    IpcCommand(IpcCommand&& other);
    IpcCommand& operator=(const IpcCommand& other);
    IpcCommand& operator=(IpcCommand&& other) noexcept;
    ~IpcCommand();

    std::size_t index() const;
    // Reading the members needs ipc/command_types.hpp.
    const CommandVariant& variant() const;
    CommandVariant& variant();

    bool operator==(const IpcCommand& other) const;

private:
    std::unique_ptr<CommandVariant> command_;
};

// Ids come back in replies and in every telemetry event, so one oversized id
// would be repeated to every client many times a second.
inline constexpr std::size_t kMaxIdBytes = 256;

// The error is the reader's message alone; the server puts "Invalid command: "
// in front of it. Any id the command carries (a member named "id", "bus" or
// ending in "_id", at any depth) longer than kMaxIdBytes is refused.
common::Result<IpcCommand> parse_command(std::string_view text);

// Sees a command line's own members while parse_command reads it, so that
// what the server needs beside the command (the reply's id, the relay mark)
// comes from the same single reading of the text.
class LineWatcher {
public:
    virtual ~LineWatcher() = default;
    // Every member of the line's object, in order, whether the command reads
    // it or not. One it does not read arrives without its text or items (a
    // string as null, an array or object empty); numbers, true, false and
    // null arrive whole.
    virtual void member(std::string_view key, const json::Node& value) = 0;
    // The whole line was one JSON document. Not told when the text is not
    // JSON, whatever the members told before.
    virtual void whole_text_read() = 0;
};

common::Result<IpcCommand> parse_command(std::string_view text, LineWatcher& watcher);

std::string_view command_name(const IpcCommand& command);          // "engine.ping"
std::string_view command_variant_name(const IpcCommand& command);  // "Ping"

}  // namespace ipc
