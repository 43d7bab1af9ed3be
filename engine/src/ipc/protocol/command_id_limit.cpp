// The size limit of the ids a command carries, checked once for every kind.
#include <string_view>

#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

namespace {

bool names_an_id(std::string_view member) { return member == "id" || member == "bus" || member.ends_with("_id"); }

std::optional<std::string> search(const json::Node& node) {
    for (const json::Member& member : node.members) {
        if (member.value.kind == json::Kind::String && names_an_id(member.key) &&
            member.value.text.size() > kMaxIdBytes) {
            std::string message = "\"";
            message += member.key;
            message += "\" is ";
            message += std::to_string(member.value.text.size());
            message += " bytes long; an id may hold at most ";
            message += std::to_string(kMaxIdBytes);
            message += " bytes";
            return message;
        }
        if (auto found = search(member.value)) {
            return found;
        }
    }
    for (const json::Node& item : node.items) {
        if (auto found = search(item)) {
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace

// Nesting is bounded by the parser's depth limit, so the recursion is too.
std::optional<std::string> find_over_long_id(const json::Node& command) { return search(command); }

}  // namespace ipc::detail
