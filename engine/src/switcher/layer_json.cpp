// The layer's member table. Eight members are required (id, z_order,
// opacity, transform, source, effects, aspect_ratio, fit_mode); the rest keep
// the struct's initializers when absent, in either form.
#include <nlohmann/json.hpp>

#include "compositor/layer_source_json.hpp"
#include "effects/curve_editor_json.hpp"
#include "effects/layer_effects_json.hpp"
#include "json/codec.hpp"
#include "switcher/switcher_json.hpp"

namespace switcher {
namespace {

using json::defaulted;
using json::field;
using json::write_null;

const json::RecordDef kLayer{
    "struct Layer",
    {
        field<&Layer::id>("id"),
        field<&Layer::z_order>("z_order"),
        field<&Layer::opacity>("opacity"),
        field<&Layer::blend_mode>("blend_mode", defaulted),
        field<&Layer::cut_fill_mask_layer_id>("cut_fill_mask_layer_id", defaulted),
        field<&Layer::transform>("transform"),
        field<&Layer::source>("source"),
        field<&Layer::ndi_ptz_preset>("ndi_ptz_preset", defaulted),
        field<&Layer::effects>("effects"),
        field<&Layer::aspect_ratio>("aspect_ratio"),
        field<&Layer::lock_aspect_ratio>("lock_aspect_ratio", defaulted),
        field<&Layer::transform_locked>("transform_locked", defaulted),
        field<&Layer::fit_mode>("fit_mode"),
        field<&Layer::crop>("crop", defaulted),
        field<&Layer::flip>("flip", defaulted),
        field<&Layer::playback_speed>("playback_speed", defaulted),
        field<&Layer::video_playback_mode>("video_playback_mode", defaulted),
        field<&Layer::video_start_policy>("video_start_policy", defaulted),
        field<&Layer::shader_resolution>("shader_resolution", defaulted),
        field<&Layer::restart_on_take>("restart_on_take", defaulted),
        // The only optional members written as null rather than left out.
        field<&Layer::seek_in>("seek_in", defaulted | write_null),
        field<&Layer::seek_out>("seek_out", defaulted | write_null),
        field<&Layer::timeline_enabled>("timeline_enabled", defaulted),
        field<&Layer::timeline_pre_fade>("timeline_pre_fade", defaulted),
        field<&Layer::timeline_fade_in>("timeline_fade_in", defaulted),
        field<&Layer::timeline_hold>("timeline_hold", defaulted),
        field<&Layer::timeline_fade_out_wait>("timeline_fade_out_wait", defaulted),
        field<&Layer::timeline_fade_out>("timeline_fade_out", defaulted),
        field<&Layer::timeline_loop_mode>("timeline_loop_mode", defaulted),
        field<&Layer::timeline_trigger_on_take>("timeline_trigger_on_take", defaulted),
        field<&Layer::transition_pre_delay>("transition_pre_delay", defaulted),
        field<&Layer::transition_fade_in>("transition_fade_in", defaulted),
        field<&Layer::transition_hold>("transition_hold", defaulted),
        field<&Layer::transition_fade_out_wait>("transition_fade_out_wait", defaulted),
        field<&Layer::transition_fade_out>("transition_fade_out", defaulted),
        field<&Layer::timeline_transition_override>("timeline_transition_override", defaulted),
        field<&Layer::pdf_page_fade_enabled>("pdf_page_fade_enabled", defaulted),
        field<&Layer::pdf_page_fade_duration>("pdf_page_fade_duration", defaulted),
        field<&Layer::pdf_auto_advance_enabled>("pdf_auto_advance_enabled", defaulted),
        field<&Layer::pdf_auto_advance_interval>("pdf_auto_advance_interval", defaulted),
        field<&Layer::pdf_playback_mode>("pdf_playback_mode", defaulted),
        field<&Layer::pdf_instance_id>("pdf_instance_id", defaulted),
        field<&Layer::parameter_animations>("parameter_animations", defaulted),
        field<&Layer::curve_editor>("curve_editor", defaulted),
    }};

void remove_member(json::Node& object, std::string_view key) {
    std::erase_if(object.members, [key](const json::Member& member) { return member.key == key; });
}

}  // namespace

void read_json(const json::Node& node, json::Context& context, Layer& out) {
    json::read_record(node, context, out, kLayer);
}

json::Node to_node(const Layer& value) {
    json::Node out = json::write_record(value, kLayer);
    // Empty collections are left out like unset optionals, which the table cannot say.
    if (value.parameter_animations.empty()) remove_member(out, "parameter_animations");
    if (value.curve_editor.is_empty()) remove_member(out, "curve_editor");
    return out;
}

common::Result<Layer> layer_from_text(std::string_view text) { return json::from_text<Layer>(text); }
common::Result<Layer> layer_from_value(const nlohmann::json& value) { return json::from_value<Layer>(value); }

std::string layer_to_text(const Layer& layer, bool pretty) {
    return json::to_text(layer, pretty ? json::Style::pretty : json::Style::compact);
}

nlohmann::json layer_to_value(const Layer& layer) { return json::to_value(layer); }

}  // namespace switcher
