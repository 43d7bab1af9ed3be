// Member tables of the redundancy and AirPlay records and the string forms of
// the role and the render mode.
#include <nlohmann/json.hpp>

#include "json/codec.hpp"
#include "settings/settings_json.hpp"

namespace settings {
namespace {

using json::defaulted;
using json::field;

constexpr std::string_view kRoleNames[] = {"standalone", "master", "slave"};
constexpr std::string_view kRenderModeNames[] = {"sdr", "hdr"};

const json::RecordDef kRedundancy{"struct RedundancySettings",
                                  {field<&RedundancySettings::enabled>("enabled", defaulted),
                                   field<&RedundancySettings::role>("role", defaulted),
                                   field<&RedundancySettings::slave_engine_addr>("slave_engine_addr", defaulted),
                                   field<&RedundancySettings::timeout_ms>("timeout_ms", defaulted)}};

const json::RecordDef kAirPlay{"struct AirPlaySettings",
                               {field<&AirPlaySettings::resolution>("resolution"),
                                field<&AirPlaySettings::enable_h265>("enable_h265"),
                                field<&AirPlaySettings::enable_hls>("enable_hls"),
                                field<&AirPlaySettings::auto_start>("auto_start")}};

}  // namespace

std::string_view redundancy_role_name(RedundancyRole role) { return kRoleNames[static_cast<std::size_t>(role)]; }

std::string_view engine_render_mode_name(EngineRenderMode mode) {
    return kRenderModeNames[static_cast<std::size_t>(mode)];
}

void read_json(const json::Node& node, json::Context& context, RedundancyRole& out) {
    out = static_cast<RedundancyRole>(json::read_enum_index(node, context, kRoleNames));
}

json::Node to_node(RedundancyRole role) { return json::Node::from_string(std::string(redundancy_role_name(role))); }

void read_json(const json::Node& node, json::Context& context, EngineRenderMode& out) {
    out = static_cast<EngineRenderMode>(json::read_enum_index(node, context, kRenderModeNames));
}

json::Node to_node(EngineRenderMode mode) {
    return json::Node::from_string(std::string(engine_render_mode_name(mode)));
}

// The stored address is read as given, whatever its form: a file written
// before addresses were checked must still load (checks: client_checks.hpp).
void read_json(const json::Node& node, json::Context& context, RedundancySettings& out) {
    RedundancySettings redundancy;
    json::read_record(node, context, redundancy, kRedundancy);
    out = std::move(redundancy);
}

json::Node to_node(const RedundancySettings& redundancy) { return json::write_record(redundancy, kRedundancy); }

void read_json(const json::Node& node, json::Context& context, AirPlaySettings& out) {
    AirPlaySettings airplay;
    json::read_record(node, context, airplay, kAirPlay);
    out = std::move(airplay);
}

json::Node to_node(const AirPlaySettings& airplay) { return json::write_record(airplay, kAirPlay); }

}  // namespace settings
