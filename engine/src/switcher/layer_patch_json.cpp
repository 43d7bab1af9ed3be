// The patch member tables. No member is required, yet the array form must
// hold every element (null allowed), which the `optional` flag gives.
#include <nlohmann/json.hpp>

#include "compositor/layer_source_json.hpp"
#include "effects/curve_editor_json.hpp"
#include "effects/layer_effects_json.hpp"
#include "json/codec.hpp"
#include "switcher/layer_patch_json.hpp"
#include "switcher/switcher_json.hpp"

namespace switcher {
namespace {

using json::field;
using json::optional;
using json::write_null;

// The nested patches write absent members as null, so every member is present.
constexpr unsigned kNested = optional | write_null;

// Null is the clearing state, not absence; a record table cannot say that,
// so the member's read and write are spelt out here.
template <auto Pointer>
json::FieldDef clearable_field(std::string_view name) {
    using Owner = typename json::member_pointer_traits<decltype(Pointer)>::owner;
    json::FieldDef def;
    def.name = name;
    def.flags = optional;
    def.read = [](const json::Node& node, json::Context& context, void* record) {
        auto& member = static_cast<Owner*>(record)->*Pointer;
        member.emplace();
        if (node.kind == json::Kind::Null) return;
        using json::read_json;
        read_json(node, context, member->emplace());
    };
    def.write = [](const void* record) {
        const auto& member = static_cast<const Owner*>(record)->*Pointer;
        using json::to_node;
        return *member ? to_node(**member) : json::Node::null();
    };
    def.none = [](const void* record) { return !(static_cast<const Owner*>(record)->*Pointer).has_value(); };
    return def;
}

const json::RecordDef kTransformPatch{"struct TransformPatch",
                                      {
                                          field<&TransformPatch::position>("position", kNested),
                                          field<&TransformPatch::scale>("scale", kNested),
                                          field<&TransformPatch::rotation>("rotation", kNested),
                                      }};

const json::RecordDef kCropPatch{"struct CropPatch",
                                 {
                                     field<&CropPatch::top>("top", kNested),
                                     field<&CropPatch::bottom>("bottom", kNested),
                                     field<&CropPatch::left>("left", kNested),
                                     field<&CropPatch::right>("right", kNested),
                                 }};

const json::RecordDef kShaderResolutionPatch{"struct ShaderResolutionPatch",
                                             {
                                                 field<&ShaderResolutionPatch::width>("width", kNested),
                                                 field<&ShaderResolutionPatch::height>("height", kNested),
                                             }};

const json::RecordDef kEffectsPatch{"struct EffectsPatch",
                                    {
                                        field<&EffectsPatch::hsb>("hsb", kNested),
                                        field<&EffectsPatch::black_key>("black_key", kNested),
                                        field<&EffectsPatch::chroma_key>("chroma_key", kNested),
                                        field<&EffectsPatch::mirror>("mirror", kNested),
                                        field<&EffectsPatch::slide2d>("slide2d", kNested),
                                        field<&EffectsPatch::blur>("blur", kNested),
                                        field<&EffectsPatch::strobe>("strobe", kNested),
                                        field<&EffectsPatch::border>("border", kNested),
                                        field<&EffectsPatch::upscale>("upscale", kNested),
                                        field<&EffectsPatch::frame_blend>("frame_blend", kNested),
                                        field<&EffectsPatch::audio>("audio", kNested),
                                        field<&EffectsPatch::user_effects>("user_effects", kNested),
                                    }};

const json::RecordDef kLayerPatch{
    "struct LayerPatch",
    {
        field<&LayerPatch::z_order>("z_order", optional),
        field<&LayerPatch::opacity>("opacity", optional),
        field<&LayerPatch::blend_mode>("blend_mode", optional),
        clearable_field<&LayerPatch::cut_fill_mask_layer_id>("cut_fill_mask_layer_id"),
        field<&LayerPatch::transform>("transform", optional),
        field<&LayerPatch::source>("source", optional),
        field<&LayerPatch::ndi_ptz_preset>("ndi_ptz_preset", optional),
        field<&LayerPatch::effects>("effects", optional),
        field<&LayerPatch::aspect_ratio>("aspect_ratio", optional),
        field<&LayerPatch::lock_aspect_ratio>("lock_aspect_ratio", optional),
        field<&LayerPatch::transform_locked>("transform_locked", optional),
        field<&LayerPatch::fit_mode>("fit_mode", optional),
        field<&LayerPatch::crop>("crop", optional),
        field<&LayerPatch::flip>("flip", optional),
        field<&LayerPatch::playback_speed>("playback_speed", optional),
        field<&LayerPatch::video_playback_mode>("video_playback_mode", optional),
        field<&LayerPatch::video_start_policy>("video_start_policy", optional),
        field<&LayerPatch::shader_resolution>("shader_resolution", optional),
        field<&LayerPatch::restart_on_take>("restart_on_take", optional),
        field<&LayerPatch::timeline_enabled>("timeline_enabled", optional),
        field<&LayerPatch::timeline_pre_fade>("timeline_pre_fade", optional),
        field<&LayerPatch::timeline_fade_in>("timeline_fade_in", optional),
        field<&LayerPatch::timeline_hold>("timeline_hold", optional),
        field<&LayerPatch::timeline_fade_out_wait>("timeline_fade_out_wait", optional),
        field<&LayerPatch::timeline_fade_out>("timeline_fade_out", optional),
        field<&LayerPatch::timeline_loop_mode>("timeline_loop_mode", optional),
        field<&LayerPatch::timeline_trigger_on_take>("timeline_trigger_on_take", optional),
        field<&LayerPatch::transition_pre_delay>("transition_pre_delay", optional),
        field<&LayerPatch::transition_fade_in>("transition_fade_in", optional),
        field<&LayerPatch::transition_hold>("transition_hold", optional),
        field<&LayerPatch::transition_fade_out_wait>("transition_fade_out_wait", optional),
        field<&LayerPatch::transition_fade_out>("transition_fade_out", optional),
        clearable_field<&LayerPatch::timeline_transition_override>("timeline_transition_override"),
        field<&LayerPatch::pdf_page_fade_enabled>("pdf_page_fade_enabled", optional),
        field<&LayerPatch::pdf_page_fade_duration>("pdf_page_fade_duration", optional),
        field<&LayerPatch::pdf_auto_advance_enabled>("pdf_auto_advance_enabled", optional),
        field<&LayerPatch::pdf_auto_advance_interval>("pdf_auto_advance_interval", optional),
        field<&LayerPatch::pdf_playback_mode>("pdf_playback_mode", optional),
        field<&LayerPatch::pdf_instance_id>("pdf_instance_id", optional),
        field<&LayerPatch::parameter_animations>("parameter_animations", optional),
        field<&LayerPatch::curve_editor>("curve_editor", optional),
    }};

}  // namespace

void read_json(const json::Node& node, json::Context& context, TransformPatch& out) {
    json::read_record(node, context, out, kTransformPatch);
}
void read_json(const json::Node& node, json::Context& context, CropPatch& out) {
    json::read_record(node, context, out, kCropPatch);
}
void read_json(const json::Node& node, json::Context& context, ShaderResolutionPatch& out) {
    json::read_record(node, context, out, kShaderResolutionPatch);
}
void read_json(const json::Node& node, json::Context& context, EffectsPatch& out) {
    json::read_record(node, context, out, kEffectsPatch);
}
void read_json(const json::Node& node, json::Context& context, LayerPatch& out) {
    json::read_record(node, context, out, kLayerPatch);
}

json::Node to_node(const TransformPatch& value) { return json::write_record(value, kTransformPatch); }
json::Node to_node(const CropPatch& value) { return json::write_record(value, kCropPatch); }
json::Node to_node(const ShaderResolutionPatch& value) { return json::write_record(value, kShaderResolutionPatch); }
json::Node to_node(const EffectsPatch& value) { return json::write_record(value, kEffectsPatch); }
json::Node to_node(const LayerPatch& value) { return json::write_record(value, kLayerPatch); }

common::Result<LayerPatch> layer_patch_from_text(std::string_view text) { return json::from_text<LayerPatch>(text); }
common::Result<LayerPatch> layer_patch_from_value(const nlohmann::json& value) {
    return json::from_value<LayerPatch>(value);
}
common::Result<LayerPatch> layer_patch_from_buffered(const json::Node& node) {
    return json::from_buffered<LayerPatch>(node);
}

std::string layer_patch_to_text(const LayerPatch& patch, bool pretty) {
    return json::to_text(patch, pretty ? json::Style::pretty : json::Style::compact);
}

nlohmann::json layer_patch_to_value(const LayerPatch& patch) { return json::to_value(patch); }

}  // namespace switcher
