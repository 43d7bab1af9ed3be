#include "ipc/protocol/ipc_event.hpp"

#include <array>

#include "common/text.hpp"
#include "ipc/protocol/status_records_json.hpp"
#include "json/codec.hpp"
#include "switcher/layer_patch_json.hpp"

namespace ipc {
namespace {

using json::write_field;
using json::omit_empty;
using json::RecordDef;

constexpr std::array<std::string_view, std::variant_size_v<IpcEvent::Kind>> kEventNames{
    "preview",
    "telemetry_update",
    "layer_aspect_ratio_changed",
    "layer_size_changed",
    "airplay_resolution_changed",
    "ndi_resolution_changed",
    "layer_patched",
    "bus_layers_changed",
    "viewport_state_changed",
    "viewport_capture_saved",
    "composition_size_changed",
    "timeline_document_updated",
    "grid_document_updated",
    "timeline_playback_updated",
    "grid_playback_updated",
    "timeline_deleted",
    "grid_deleted",
    "presets_changed",
    "audio_mixer_channels_updated",
};

// "shared_memory" is written only when set, so it cannot go through the
// table's absence rule (which knows empty and none, not false).
const RecordDef kPreview{"struct PreviewEvent",
                         {
                             write_field<&PreviewEvent::width>("width"),
                             write_field<&PreviewEvent::height>("height"),
                             write_field<&PreviewEvent::format>("format"),
                             write_field<&PreviewEvent::data>("data", omit_empty),
                         }};

const RecordDef kTelemetryUpdate{"struct TelemetryUpdateEvent",
                                 {
                                     write_field<&TelemetryUpdateEvent::fps>("fps"),
                                     write_field<&TelemetryUpdateEvent::frame_time_ms>("frame_time_ms"),
                                     write_field<&TelemetryUpdateEvent::dropped_frames>("dropped_frames"),
                                     write_field<&TelemetryUpdateEvent::backend>("backend"),
                                     write_field<&TelemetryUpdateEvent::video_status>("video_status", omit_empty),
                                     write_field<&TelemetryUpdateEvent::timeline_playback>("timeline_playback", omit_empty),
                                     write_field<&TelemetryUpdateEvent::video_playback_metrics>("video_playback_metrics",
                                                                                          omit_empty),
                                     write_field<&TelemetryUpdateEvent::shader_status>("shader_status", omit_empty),
                                     write_field<&TelemetryUpdateEvent::touch_status>("touch_status", omit_empty),
                                     write_field<&TelemetryUpdateEvent::user_effects_status>("user_effects_status",
                                                                                       omit_empty),
                                     write_field<&TelemetryUpdateEvent::target_fps>("target_fps"),
                                     write_field<&TelemetryUpdateEvent::audio_levels>("audio_levels", omit_empty),
                                     write_field<&TelemetryUpdateEvent::system_info>("system_info"),
                                 }};

const RecordDef kLayerAspectRatioChanged{"struct LayerAspectRatioChangedEvent",
                                         {
                                             write_field<&LayerAspectRatioChangedEvent::screen_id>("screen_id"),
                                             write_field<&LayerAspectRatioChangedEvent::bus>("bus"),
                                             write_field<&LayerAspectRatioChangedEvent::layer_id>("layer_id"),
                                             write_field<&LayerAspectRatioChangedEvent::aspect_ratio>("aspect_ratio"),
                                         }};

const RecordDef kLayerSizeChanged{"struct LayerSizeChangedEvent",
                                  {
                                      write_field<&LayerSizeChangedEvent::screen_id>("screen_id"),
                                      write_field<&LayerSizeChangedEvent::bus>("bus"),
                                      write_field<&LayerSizeChangedEvent::layer_id>("layer_id"),
                                      write_field<&LayerSizeChangedEvent::width>("width"),
                                      write_field<&LayerSizeChangedEvent::height>("height"),
                                  }};

const RecordDef kAirplayResolutionChanged{"struct AirplayResolutionChangedEvent",
                                          {
                                              write_field<&AirplayResolutionChangedEvent::airplay_id>("airplay_id"),
                                              write_field<&AirplayResolutionChangedEvent::width>("width"),
                                              write_field<&AirplayResolutionChangedEvent::height>("height"),
                                          }};

const RecordDef kNdiResolutionChanged{"struct NdiResolutionChangedEvent",
                                      {
                                          write_field<&NdiResolutionChangedEvent::layer_id>("layer_id"),
                                          write_field<&NdiResolutionChangedEvent::width>("width"),
                                          write_field<&NdiResolutionChangedEvent::height>("height"),
                                          write_field<&NdiResolutionChangedEvent::fps>("fps"),
                                      }};

const RecordDef kLayerPatched{"struct LayerPatchedEvent",
                              {
                                  write_field<&LayerPatchedEvent::screen_id>("screen_id"),
                                  write_field<&LayerPatchedEvent::bus>("bus"),
                                  write_field<&LayerPatchedEvent::layer_id>("layer_id"),
                                  write_field<&LayerPatchedEvent::patch>("patch"),
                              }};

const RecordDef kBusLayersChanged{"struct BusLayersChangedEvent",
                                  {
                                      write_field<&BusLayersChangedEvent::screen_id>("screen_id"),
                                      write_field<&BusLayersChangedEvent::bus>("bus"),
                                  }};

const RecordDef kViewportStateChanged{"struct ViewportStateChangedEvent",
                                      {
                                          write_field<&ViewportStateChangedEvent::screen_id>("screen_id"),
                                          write_field<&ViewportStateChangedEvent::bus>("bus"),
                                          write_field<&ViewportStateChangedEvent::ftb>("ftb"),
                                          write_field<&ViewportStateChangedEvent::freeze>("freeze"),
                                      }};

const RecordDef kViewportCaptureSaved{"struct ViewportCaptureSavedEvent",
                                      {
                                          write_field<&ViewportCaptureSavedEvent::screen_id>("screen_id"),
                                          write_field<&ViewportCaptureSavedEvent::bus>("bus"),
                                          write_field<&ViewportCaptureSavedEvent::path>("path"),
                                          write_field<&ViewportCaptureSavedEvent::media_id>("media_id"),
                                      }};

const RecordDef kCompositionSizeChanged{
    "struct CompositionSizeChangedEvent",
    {
        write_field<&CompositionSizeChangedEvent::screen_id>("screen_id"),
        write_field<&CompositionSizeChangedEvent::composition_width>("composition_width"),
        write_field<&CompositionSizeChangedEvent::composition_height>("composition_height"),
        write_field<&CompositionSizeChangedEvent::preview_width>("preview_width"),
        write_field<&CompositionSizeChangedEvent::preview_height>("preview_height"),
    }};

const RecordDef kTimelineDocumentUpdated{"struct TimelineDocumentUpdatedEvent",
                                         {
                                             write_field<&TimelineDocumentUpdatedEvent::timeline_id>("timeline_id"),
                                             write_field<&TimelineDocumentUpdatedEvent::document>("document"),
                                         }};

const RecordDef kGridDocumentUpdated{"struct GridDocumentUpdatedEvent",
                                     {
                                         write_field<&GridDocumentUpdatedEvent::grid_id>("grid_id"),
                                         write_field<&GridDocumentUpdatedEvent::document>("document"),
                                     }};

const RecordDef kTimelinePlaybackUpdated{"struct TimelinePlaybackUpdatedEvent",
                                         {
                                             write_field<&TimelinePlaybackUpdatedEvent::timeline_id>("timeline_id"),
                                             write_field<&TimelinePlaybackUpdatedEvent::time>("time"),
                                             write_field<&TimelinePlaybackUpdatedEvent::duration>("duration"),
                                             write_field<&TimelinePlaybackUpdatedEvent::playing>("playing"),
                                             write_field<&TimelinePlaybackUpdatedEvent::clock_source>("clock_source"),
                                             write_field<&TimelinePlaybackUpdatedEvent::timecode_locked>("timecode_locked"),
                                             write_field<&TimelinePlaybackUpdatedEvent::timecode>("timecode"),
                                         }};

const RecordDef kGridPlaybackUpdated{"struct GridPlaybackUpdatedEvent",
                                     {
                                         write_field<&GridPlaybackUpdatedEvent::grid_id>("grid_id"),
                                         write_field<&GridPlaybackUpdatedEvent::layers>("layers"),
                                     }};

const RecordDef kTimelineDeleted{"struct TimelineDeletedEvent",
                                 {write_field<&TimelineDeletedEvent::timeline_id>("timeline_id")}};

const RecordDef kGridDeleted{"struct GridDeletedEvent", {write_field<&GridDeletedEvent::grid_id>("grid_id")}};

const RecordDef kPresetsChanged{"struct PresetsChangedEvent", {}, true};

const RecordDef kAudioMixerChannelsUpdated{
    "struct AudioMixerChannelsUpdatedEvent",
    {
        write_field<&AudioMixerChannelsUpdatedEvent::channels>("channels"),
        write_field<&AudioMixerChannelsUpdatedEvent::source_client_id>("source_client_id"),
    }};

// In the variant's order.
const std::array<const RecordDef*, std::variant_size_v<IpcEvent::Kind>> kEventRecords{
    &kPreview,
    &kTelemetryUpdate,
    &kLayerAspectRatioChanged,
    &kLayerSizeChanged,
    &kAirplayResolutionChanged,
    &kNdiResolutionChanged,
    &kLayerPatched,
    &kBusLayersChanged,
    &kViewportStateChanged,
    &kViewportCaptureSaved,
    &kCompositionSizeChanged,
    &kTimelineDocumentUpdated,
    &kGridDocumentUpdated,
    &kTimelinePlaybackUpdated,
    &kGridPlaybackUpdated,
    &kTimelineDeleted,
    &kGridDeleted,
    &kPresetsChanged,
    &kAudioMixerChannelsUpdated,
};

}  // namespace

std::string_view event_name(const IpcEvent& event) { return kEventNames[event.kind.index()]; }

common::Result<std::string> event_to_text(const IpcEvent& event) {
    json::Node node = json::Node::object();
    node.add("event", json::Node::from_string(std::string(event_name(event))));
    std::visit(
        [&](const auto& kind) { json::write_record_members(node, &kind, *kEventRecords[event.kind.index()]); },
        event.kind);
    if (const auto* preview = std::get_if<PreviewEvent>(&event.kind); preview && preview->shared_memory)
        node.add("shared_memory", json::Node::from_bool(true));
    json::null_non_finite(node);
    std::string text = json::write_text(node);
    if (!common::is_valid_utf8(text)) return common::fail("Failed to write event: text is not valid UTF-8");
    return text;
}

}  // namespace ipc
