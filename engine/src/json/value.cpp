#include "json/value.hpp"

#include <nlohmann/json.hpp>

#include "json/codec.hpp"

namespace json {

Value::Value() : value_(std::make_unique<nlohmann::json>()) {}
Value::Value(const nlohmann::json& value) : value_(std::make_unique<nlohmann::json>(value)) {}
Value::Value(const Value& other) : value_(std::make_unique<nlohmann::json>(*other.value_)) {}
Value::Value(Value&& other) noexcept : value_(std::move(other.value_)) {}
Value& Value::operator=(const Value& other) {
    if (this != &other) value_ = std::make_unique<nlohmann::json>(*other.value_);
    return *this;
}
Value& Value::operator=(Value&& other) noexcept {
    value_ = std::move(other.value_);
    return *this;
}
Value::~Value() = default;

// A moved-from Value reads as null rather than crashing.
const nlohmann::json& Value::get() const {
    static const nlohmann::json kNull;
    return value_ ? *value_ : kNull;
}
nlohmann::json& Value::get() {
    if (!value_) value_ = std::make_unique<nlohmann::json>();
    return *value_;
}
std::string Value::dump() const { return write_text(node_from_value(get())); }
bool Value::operator==(const Value& other) const { return get() == other.get(); }

Node node_from_value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
        case Type::discarded: return Node::null();
        case Type::boolean: return Node::from_bool(value.get<bool>());
        case Type::number_unsigned: return Node::from_unsigned(value.get<std::uint64_t>());
        case Type::number_integer: return Node::from_signed(value.get<std::int64_t>());
        case Type::number_float: return Node::from_double(value.get<double>());
        case Type::string: return Node::from_string(value.get<std::string>());
        case Type::binary: return Node::null();
        case Type::array: {
            Node node = Node::array();
            for (const auto& item : value) node.items.push_back(node_from_value(item));
            return node;
        }
        case Type::object: {
            Node node = Node::object();
            for (const auto& [key, item] : value.items()) node.add(key, node_from_value(item));
            return node;
        }
    }
    return Node::null();
}

// Objects become name-ordered and a repeated key keeps its last value, which
// is what an in-memory value can hold.
nlohmann::json value_from_node(const Node& node) {
    switch (node.kind) {
        case Kind::Null: return nullptr;
        case Kind::Bool: return node.boolean;
        case Kind::Unsigned: return node.unsigned_value;
        case Kind::Signed: return node.signed_value;
        case Kind::Float: return node.float_value;
        case Kind::String: return node.text;
        case Kind::Array: {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& item : node.items) out.push_back(value_from_node(item));
            return out;
        }
        case Kind::Object: {
            nlohmann::json out = nlohmann::json::object();
            for (const auto& member : node.members) out[member.key] = value_from_node(member.value);
            return out;
        }
    }
    return nullptr;
}

}  // namespace json
