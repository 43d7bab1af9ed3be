#include "json/node.hpp"

namespace json {

Node Node::from_bool(bool value) {
    Node node;
    node.kind = Kind::Bool;
    node.boolean = value;
    return node;
}

Node Node::from_unsigned(std::uint64_t value) {
    Node node;
    node.kind = Kind::Unsigned;
    node.unsigned_value = value;
    return node;
}

Node Node::from_signed(std::int64_t value) {
    if (value >= 0) return from_unsigned(static_cast<std::uint64_t>(value));
    Node node;
    node.kind = Kind::Signed;
    node.signed_value = value;
    return node;
}

Node Node::from_double(double value) {
    Node node;
    node.kind = Kind::Float;
    node.float_value = value;
    return node;
}

Node Node::from_float(float value) {
    Node node = from_double(static_cast<double>(value));
    node.single_precision = true;
    return node;
}

Node Node::from_string(std::string value) {
    Node node;
    node.kind = Kind::String;
    node.text = std::move(value);
    return node;
}

Node Node::array() {
    Node node;
    node.kind = Kind::Array;
    return node;
}

Node Node::object() {
    Node node;
    node.kind = Kind::Object;
    return node;
}

Node& Node::add(std::string key, Node value) {
    members.push_back(Member{std::move(key), {}, std::move(value)});
    return members.back().value;
}

const Node* Node::find(std::string_view key) const {
    for (const auto& member : members)
        if (member.key == key) return &member.value;
    return nullptr;
}

}  // namespace json
