// Member tables of the timeline family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

const json::RecordDef kTimelineCreate{"struct variant IpcCommand::TimelineCreate",
    {field<&TimelineCreate::timeline_id>("timeline_id"),
     field<&TimelineCreate::name>("name", defaulted),
     field<&TimelineCreate::message_id>("message_id", optional)}};

const json::RecordDef kTimelineSave{"struct variant IpcCommand::TimelineSave",
    {field<&TimelineSave::timeline_id>("timeline_id"),
     field<&TimelineSave::document>("document"),
     field<&TimelineSave::message_id>("message_id", optional)}};

const json::RecordDef kTimelineSync{"struct variant IpcCommand::TimelineSync",
    {field<&TimelineSync::timeline_id>("timeline_id"),
     field<&TimelineSync::document>("document"),
     field<&TimelineSync::message_id>("message_id", optional)}};

const json::RecordDef kTimelineCurveInteractionOverride{"struct variant IpcCommand::TimelineCurveInteractionOverride",
    {field<&TimelineCurveInteractionOverride::timeline_id>("timeline_id"),
     field<&TimelineCurveInteractionOverride::track_id>("track_id"),
     field<&TimelineCurveInteractionOverride::clip_id>("clip_id"),
     field<&TimelineCurveInteractionOverride::enabled>("enabled", defaulted),
     field<&TimelineCurveInteractionOverride::hold_ms>("hold_ms", defaulted),
     field<&TimelineCurveInteractionOverride::message_id>("message_id", optional)}};

const json::RecordDef kTimelineLoad{"struct variant IpcCommand::TimelineLoad",
    {field<&TimelineLoad::timeline_id>("timeline_id"),
     field<&TimelineLoad::path>("path", defaulted),
     field<&TimelineLoad::message_id>("message_id", optional)}};

const json::RecordDef kTimelineList{"struct variant IpcCommand::TimelineList",
    {field<&TimelineList::message_id>("message_id", optional)}};

const json::RecordDef kTimelineDelete{"struct variant IpcCommand::TimelineDelete",
    {field<&TimelineDelete::timeline_id>("timeline_id"),
     field<&TimelineDelete::message_id>("message_id", optional)}};

const json::RecordDef kTimelinePlay{"struct variant IpcCommand::TimelinePlay",
    {field<&TimelinePlay::timeline_id>("timeline_id")}};

const json::RecordDef kTimelinePause{"struct variant IpcCommand::TimelinePause",
    {field<&TimelinePause::timeline_id>("timeline_id")}};

const json::RecordDef kTimelineStop{"struct variant IpcCommand::TimelineStop",
    {field<&TimelineStop::timeline_id>("timeline_id")}};

const json::RecordDef kTimelineSeek{"struct variant IpcCommand::TimelineSeek",
    {field<&TimelineSeek::timeline_id>("timeline_id"),
     field<&TimelineSeek::time>("time")}};

const json::RecordDef kTimelinePlayNextCue{"struct variant IpcCommand::TimelinePlayNextCue",
    {field<&TimelinePlayNextCue::timeline_id>("timeline_id")}};

const json::RecordDef kTimelinePlayFirstToNextCue{"struct variant IpcCommand::TimelinePlayFirstToNextCue",
    {field<&TimelinePlayFirstToNextCue::timeline_id>("timeline_id")}};

const json::RecordDef kTimelineRenderStart{"struct variant IpcCommand::TimelineRenderStart",
    {field<&TimelineRenderStart::timeline_id>("timeline_id"),
     field<&TimelineRenderStart::codec>("codec"),
     field<&TimelineRenderStart::quality>("quality", defaulted),
     field<&TimelineRenderStart::audio_enabled>("audio_enabled", defaulted),
     field<&TimelineRenderStart::fps>("fps", defaulted),
     field<&TimelineRenderStart::screen_id>("screen_id", defaulted),
     field<&TimelineRenderStart::bus>("bus", defaulted),
     field<&TimelineRenderStart::output_name>("output_name", defaulted),
     field<&TimelineRenderStart::message_id>("message_id", optional)}};

const json::RecordDef kTimelineRenderStatus{"struct variant IpcCommand::TimelineRenderStatus",
    {field<&TimelineRenderStatus::job_id>("job_id"),
     field<&TimelineRenderStatus::message_id>("message_id", optional)}};

const json::RecordDef kTimelineRenderCancel{"struct variant IpcCommand::TimelineRenderCancel",
    {field<&TimelineRenderCancel::job_id>("job_id"),
     field<&TimelineRenderCancel::message_id>("message_id", optional)}};
}  // namespace

void add_timeline_kinds(KindTable& kinds) {
    put<29>(kinds, kTimelineCreate);
    put<30>(kinds, kTimelineSave);
    put<31>(kinds, kTimelineSync);
    put<32>(kinds, kTimelineCurveInteractionOverride);
    put<33>(kinds, kTimelineLoad);
    put<34>(kinds, kTimelineList);
    put<35>(kinds, kTimelineDelete);
    put<36>(kinds, kTimelinePlay);
    put<37>(kinds, kTimelinePause);
    put<38>(kinds, kTimelineStop);
    put<39>(kinds, kTimelineSeek);
    put<40>(kinds, kTimelinePlayNextCue);
    put<41>(kinds, kTimelinePlayFirstToNextCue);
    put<42>(kinds, kTimelineRenderStart);
    put<43>(kinds, kTimelineRenderStatus);
    put<44>(kinds, kTimelineRenderCancel);
}

}  // namespace ipc::detail
