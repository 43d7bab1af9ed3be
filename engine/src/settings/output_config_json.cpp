// Member tables of the output record and its region, and the hand-written
// reader of the canvas mapping, whose object-only, last-one-wins and
// fall-back-to-default rules the tables cannot express.
#include <nlohmann/json.hpp>

#include "json/codec.hpp"
#include "settings/settings_json.hpp"

namespace settings {
namespace {

using json::field;

constexpr std::string_view kOutputTypeNames[] = {"display", "satellite", "orvane_display_link", "aja",
                                                 "blackmagic", "ndi", "syphon", "record"};

// Absent options are written as null, never left out: peers read the written
// record as an array of all 27 values as well.
constexpr unsigned kOption = json::optional | json::write_null;

const json::RecordDef kRegion{"struct OutputRegion",
                              {field<&OutputRegion::source_screen>("source_screen", kOption),
                               field<&OutputRegion::source_bus>("source_bus", kOption),
                               field<&OutputRegion::source_rect>("source_rect"),
                               field<&OutputRegion::dest_position>("dest_position"),
                               field<&OutputRegion::dest_size>("dest_size")}};

// Written form only: reading goes through read_mapping below.
const json::RecordDef kMapping{"struct OutputMapping",
                               {field<&OutputMapping::canvas_size>("canvas_size"),
                                field<&OutputMapping::regions>("regions")}};

using O = OutputConfig;
const json::RecordDef kOutput{"struct OutputConfig",
                              {field<&O::id>("id"),
                               field<&O::output_type>("output_type"),
                               field<&O::enabled>("enabled"),
                               field<&O::device_id>("device_id"),
                               field<&O::display_system_id>("display_system_id", kOption),
                               field<&O::satellite_hevc_main10>("satellite_hevc_main10", kOption),
                               field<&O::satellite_codec>("satellite_codec", kOption),
                               field<&O::satellite_quality>("satellite_quality", kOption),
                               field<&O::satellite_audio_enabled>("satellite_audio_enabled", kOption),
                               field<&O::satellite_audio_input>("satellite_audio_input", kOption),
                               field<&O::satellite_remote_keyboard_enabled>("satellite_remote_keyboard_enabled",
                                                                            kOption),
                               field<&O::display_link_lx_enabled>("display_link_lx_enabled", kOption),
                               field<&O::display_link_lx_10bit>("display_link_lx_10bit", kOption),
                               field<&O::display_link_hx_enabled>("display_link_hx_enabled", kOption),
                               field<&O::display_link_hx_quality>("display_link_hx_quality", kOption),
                               field<&O::friendly_name>("friendly_name", kOption),
                               field<&O::display_mode>("display_mode", kOption),
                               field<&O::ndi_mode>("ndi_mode", kOption),
                               field<&O::ndi_audio_enabled>("ndi_audio_enabled", kOption),
                               field<&O::ndi_audio_input>("ndi_audio_input", kOption),
                               field<&O::record_path>("record_path", kOption),
                               field<&O::record_codec>("record_codec", kOption),
                               field<&O::record_bitrate>("record_bitrate", kOption),
                               field<&O::record_fps>("record_fps", kOption),
                               field<&O::record_audio_enabled>("record_audio_enabled", kOption),
                               field<&O::record_audio_input>("record_audio_input", kOption),
                               field<&O::mapping>("mapping")}};

const json::RecordDef kCreateRequest{"struct OutputCreateRequest",
                                     {field<&OutputCreateRequest::screen_id>("screen_id", json::optional)}};

// A value of one of the mapping's keys must be well formed even when the key
// ends up unused; a repeated key replaces the earlier value.
template <class T>
void read_mapping_value(const json::Node& value, json::Context& context, std::optional<T>& slot) {
    T parsed{};
    read_json(value, context, parsed);
    slot = std::move(parsed);
}

}  // namespace

std::string_view output_type_name(OutputType type) { return kOutputTypeNames[static_cast<std::size_t>(type)]; }

void read_json(const json::Node& node, json::Context& context, OutputType& out) {
    out = static_cast<OutputType>(json::read_enum_index(node, context, kOutputTypeNames));
}

json::Node to_node(OutputType type) { return json::Node::from_string(std::string(output_type_name(type))); }

void read_json(const json::Node& node, json::Context& context, OutputRegion& out) {
    // Read into a fresh region whose screen and bus start absent: an object
    // that leaves them out means "none", not the default region's names.
    OutputRegion region;
    region.source_screen.reset();
    region.source_bus.reset();
    json::read_record(node, context, region, kRegion);
    out = std::move(region);
}

json::Node to_node(const OutputRegion& region) { return json::write_record(region, kRegion); }

void read_json(const json::Node& node, json::Context& context, OutputMapping& out) {
    if (node.kind != json::Kind::Object) json::fail_invalid_type(node, context, "struct OutputMapping");
    std::optional<std::array<std::uint32_t, 2>> canvas_size;
    std::optional<std::vector<OutputRegion>> regions;
    std::optional<std::array<std::uint32_t, 2>> output_size;
    std::optional<std::array<std::uint32_t, 4>> source_rect;
    ++context.depth;
    for (const json::Member& member : node.members) {
        if (member.key == "canvas_size") read_mapping_value(member.value, context, canvas_size);
        else if (member.key == "regions") read_mapping_value(member.value, context, regions);
        else if (member.key == "output_size") read_mapping_value(member.value, context, output_size);
        else if (member.key == "source_rect") read_mapping_value(member.value, context, source_rect);
    }
    --context.depth;

    OutputMapping mapping;
    if (canvas_size && regions) {
        mapping.canvas_size = *canvas_size;
        mapping.regions = std::move(*regions);
    } else if (output_size && source_rect) {
        // The older single-rectangle form: one region of the main programme
        // scaled over the whole canvas.
        OutputRegion region;
        region.source_rect = *source_rect;
        region.dest_position = {0, 0};
        region.dest_size = *output_size;
        mapping.canvas_size = *output_size;
        mapping.regions = {std::move(region)};
    }
    out = std::move(mapping);
}

json::Node to_node(const OutputMapping& mapping) { return json::write_record(mapping, kMapping); }

void read_json(const json::Node& node, json::Context& context, OutputConfig& out) {
    OutputConfig output;
    json::read_record(node, context, output, kOutput);
    out = std::move(output);
}

json::Node to_node(const OutputConfig& output) { return json::write_record(output, kOutput); }

void read_json(const json::Node& node, json::Context& context, OutputCreateRequest& out) {
    // The record's members stand beside "screen_id" in one object, so only
    // the object form can carry both.
    if (node.kind != json::Kind::Object) json::fail_invalid_type(node, context, "struct OutputCreateRequest");
    OutputCreateRequest request;
    json::read_record(node, context, request, kCreateRequest);
    read_json(node, context, request.output);
    out = std::move(request);
}

}  // namespace settings
