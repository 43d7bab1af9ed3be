// Member tables of the settings document and of the records only it holds:
// composition profiles, output groups and multiviewer layouts.
#include <nlohmann/json.hpp>

#include "json/codec.hpp"
#include "settings/app_settings.hpp"
#include "settings/settings_json.hpp"
#include "switcher/switcher_json.hpp"

namespace settings {

// Declared before the tables so that the container readers find them.
void read_json(const json::Node& node, json::Context& context, CompositionSettings& out);
json::Node to_node(const CompositionSettings& composition);
void read_json(const json::Node& node, json::Context& context, ScreenOutputSettings& out);
json::Node to_node(const ScreenOutputSettings& group);
void read_json(const json::Node& node, json::Context& context, PersistedMultiviewerScreen& out);
json::Node to_node(const PersistedMultiviewerScreen& screen);
void read_json(const json::Node& node, json::Context& context, AppSettings& out);
json::Node to_node(const AppSettings& settings);

namespace {

using json::defaulted;
using json::field;
using json::write_null;

const json::RecordDef kComposition{"struct CompositionSettings",
                                   {field<&CompositionSettings::target_fps>("target_fps"),
                                    field<&CompositionSettings::width>("width"),
                                    field<&CompositionSettings::height>("height")}};

const json::RecordDef kScreenOutputs{"struct ScreenOutputSettings",
                                     {field<&ScreenOutputSettings::screen_id>("screen_id"),
                                      field<&ScreenOutputSettings::outputs>("outputs")}};

// Both members are written even when empty or absent (null), so a reader of
// the array form always finds two values.
const json::RecordDef kMultiviewer{
    "struct PersistedMultiviewerScreen",
    {field<&PersistedMultiviewerScreen::pgm_layers>("pgm_layers", defaulted),
     field<&PersistedMultiviewerScreen::pgm_note>("pgm_note", defaulted | write_null)}};

using S = AppSettings;
const json::RecordDef kAppSettings{
    "struct AppSettings",
    {field<&S::airplay>("airplay"),
     field<&S::airplay_receiver_names>("airplay_receiver_names", defaulted),
     field<&S::composition>("composition"),
     field<&S::switcher_screens>("switcher_screens", defaulted),
     field<&S::screen_compositions>("screen_compositions", defaulted),
     field<&S::screen_labels>("screen_labels", defaulted),
     field<&S::outputs>("outputs", defaulted),
     field<&S::grid_last_session_active_slots>("grid_last_session_active_slots", defaulted),
     field<&S::multiviewer_screens>("multiviewer_screens", defaulted),
     field<&S::redundancy>("redundancy", defaulted),
     field<&S::audio_pipeline>("audio_pipeline", defaulted),
     field<&S::audio_mixer>("audio_mixer", defaulted),
     field<&S::engine_render_mode>("engine_render_mode", defaulted),
     field<&S::output_frame_lock_mode>("output_frame_lock_mode", defaulted)}};

template <class T>
void read_fresh(const json::Node& node, json::Context& context, T& out, const json::RecordDef& def) {
    // Members the document leaves out keep the record's defaults, not what
    // `out` held before.
    T value;
    json::read_record(node, context, value, def);
    out = std::move(value);
}

}  // namespace

void read_json(const json::Node& node, json::Context& context, CompositionSettings& out) {
    read_fresh(node, context, out, kComposition);
}
json::Node to_node(const CompositionSettings& composition) { return json::write_record(composition, kComposition); }

void read_json(const json::Node& node, json::Context& context, ScreenOutputSettings& out) {
    read_fresh(node, context, out, kScreenOutputs);
}
json::Node to_node(const ScreenOutputSettings& group) { return json::write_record(group, kScreenOutputs); }

void read_json(const json::Node& node, json::Context& context, PersistedMultiviewerScreen& out) {
    read_fresh(node, context, out, kMultiviewer);
}
json::Node to_node(const PersistedMultiviewerScreen& screen) { return json::write_record(screen, kMultiviewer); }

void read_json(const json::Node& node, json::Context& context, AppSettings& out) {
    read_fresh(node, context, out, kAppSettings);
}
json::Node to_node(const AppSettings& settings) { return json::write_record(settings, kAppSettings); }

common::Result<AppSettings> app_settings_from_text(std::string_view text) {
    try {
        const json::Node node = json::parse_text(text);
        json::Context context;
        AppSettings settings;
        json::read_record(node, context, settings, kAppSettings);
        return settings;
    } catch (const json::Error& error) {
        return common::fail(error.text());
    }
}

std::string app_settings_to_text(const AppSettings& settings) { return json::to_text(settings, json::Style::pretty); }

}  // namespace settings
