// The text and value entry points, instantiated once here for every record of
// the module so that callers need not compile the reader's templates.
#include "settings/settings_json.hpp"

#include <nlohmann/json.hpp>

#include "json/codec.hpp"

namespace settings {

template <class T>
common::Result<T> from_text(std::string_view text) {
    return json::from_text<T>(text);
}

template <class T>
common::Result<T> from_value(const nlohmann::json& value) {
    return json::from_value<T>(value);
}

template <class T>
std::string to_text(const T& value, bool pretty) {
    return json::to_text(value, pretty ? json::Style::pretty : json::Style::compact);
}

template <class T>
nlohmann::json to_value(const T& value) {
    return json::to_value(value);
}

#define ORVANE_SETTINGS_JSON_FORMS(T)                                        \
    template common::Result<T> from_text<T>(std::string_view);                \
    template common::Result<T> from_value<T>(const nlohmann::json&);         \
    template std::string to_text<T>(const T&, bool);                         \
    template nlohmann::json to_value<T>(const T&);

ORVANE_SETTINGS_JSON_FORMS(OutputType)
ORVANE_SETTINGS_JSON_FORMS(OutputRegion)
ORVANE_SETTINGS_JSON_FORMS(OutputMapping)
ORVANE_SETTINGS_JSON_FORMS(OutputConfig)
ORVANE_SETTINGS_JSON_FORMS(RedundancyRole)
ORVANE_SETTINGS_JSON_FORMS(RedundancySettings)
ORVANE_SETTINGS_JSON_FORMS(AirPlaySettings)
ORVANE_SETTINGS_JSON_FORMS(AirPlayReceiverNames)
ORVANE_SETTINGS_JSON_FORMS(EngineRenderMode)
ORVANE_SETTINGS_JSON_FORMS(AudioPipelineSettings)
ORVANE_SETTINGS_JSON_FORMS(AudioMixerChannelSettings)
ORVANE_SETTINGS_JSON_FORMS(AudioMixerSettings)

#undef ORVANE_SETTINGS_JSON_FORMS

template common::Result<OutputCreateRequest> from_text<OutputCreateRequest>(std::string_view);
template common::Result<OutputCreateRequest> from_value<OutputCreateRequest>(const nlohmann::json&);

}  // namespace settings
