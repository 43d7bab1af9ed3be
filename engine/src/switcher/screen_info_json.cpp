// The screen summary is only ever written (replies and events), always with
// all four members.
#include <nlohmann/json.hpp>

#include "json/codec.hpp"
#include "switcher/switcher_json.hpp"

namespace switcher {
namespace {

const json::RecordDef kScreenInfo{"struct ScreenInfo",
                                  {json::field<&ScreenInfo::id>("id"),
                                   json::field<&ScreenInfo::output_enabled>("output_enabled"),
                                   json::field<&ScreenInfo::transition_active>("transition_active"),
                                   json::field<&ScreenInfo::transition_progress>("transition_progress")}};

}  // namespace

json::Node to_node(const ScreenInfo& value) { return json::write_record(value, kScreenInfo); }

nlohmann::json screen_info_to_value(const ScreenInfo& info) { return json::to_value(info); }

}  // namespace switcher
