#include "effects/enum_json.hpp"

namespace effects::detail {

std::size_t read_unit_enum(const json::Node& node, json::Context& context,
                           std::span<const std::string_view> names) {
    if (node.kind == json::Kind::Object && node.members.size() == 1 &&
        node.members.front().value.kind == json::Kind::Null) {
        json::Node located = json::Node::from_string(node.members.front().key);
        located.end = node.members.front().key_end;
        return json::read_enum_index(located, context, names);
    }
    return json::read_enum_index(node, context, names);
}

}  // namespace effects::detail
