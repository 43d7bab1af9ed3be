#include "grid/document_sources.hpp"

#include <nlohmann/json.hpp>

#include "compositor/layer_source_json.hpp"
#include "effects/layer_effects_json.hpp"
#include "grid/grid_document.hpp"

namespace grid {

namespace {

using Source = compositor::LayerSource;

// Documents are normalised when they load, so a missing flag is the
// default: on.
bool enabled(const nlohmann::json& object) {
    const auto found = object.find("enabled");
    return found == object.end() || !found->is_boolean() || found->get<bool>();
}

std::string text_member(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

const nlohmann::json& array_member(const nlohmann::json& object, const char* name) {
    static const nlohmann::json empty = nlohmann::json::array();
    if (!object.is_object()) {
        return empty;
    }
    const auto found = object.find(name);
    return found != object.end() && found->is_array() ? *found : empty;
}

}  // namespace

std::vector<DocumentSource> read_document_sources(const json::Value& document_body, const char* owners,
                                                  const char* items) {
    const nlohmann::json& body = document_body.get();
    std::vector<DocumentSource> sources;
    for (const nlohmann::json& owner : array_member(body, owners)) {
        if (!owner.is_object()) {
            continue;
        }
        const bool owner_enabled = enabled(owner);
        for (const nlohmann::json& item : array_member(owner, items)) {
            if (!item.is_object()) {
                continue;
            }
            DocumentSource entry;
            entry.owner_id = text_member(owner, "id");
            entry.item_id = text_member(item, "id");
            entry.active = owner_enabled && enabled(item);
            if (const auto source = item.find("source"); source != item.end()) {
                if (auto read = compositor::layer_source_from_value(*source)) {
                    entry.source = std::move(*read);
                }
            }
            if (const auto effects = item.find("effects"); effects != item.end() && effects->is_object()) {
                // Documents written by older clients leave out whole effect
                // groups; those take their defaults.
                nlohmann::json complete = effects::layer_effects_to_value(effects::LayerEffects{});
                complete.merge_patch(*effects);
                if (auto read = effects::layer_effects_from_value(complete)) {
                    entry.effects = std::move(*read);
                }
            }
            sources.push_back(std::move(entry));
        }
    }
    return sources;
}

std::optional<MediaRef> media_ref_of(const Source& source) {
    if (const auto* video = source.get_if<Source::Video>()) {
        return MediaRef{MediaRefKind::video, video->video_id};
    }
    if (const auto* image = source.get_if<Source::Image>()) {
        return MediaRef{MediaRefKind::image, image->image_id};
    }
    if (const auto* shader = source.get_if<Source::Shader>()) {
        return MediaRef{MediaRefKind::shader, shader->shader_id};
    }
    if (const auto* touch = source.get_if<Source::Touch>()) {
        return MediaRef{MediaRefKind::touch, touch->tox_id};
    }
    return std::nullopt;
}

std::vector<DocumentSource> document_sources(const GridDocument& document) {
    return read_document_sources(document.body, "layers", "slots");
}

std::vector<MediaRef> referenced_media(const GridDocument& document) {
    std::vector<MediaRef> refs;
    for (const DocumentSource& slot : document_sources(document)) {
        if (auto ref = media_ref_of(slot.source)) {
            refs.push_back(std::move(*ref));
        }
    }
    return refs;
}

}  // namespace grid
