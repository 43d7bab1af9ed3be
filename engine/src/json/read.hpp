#pragma once
// The typed record reader and writer. A record declares its members once, in
// a table of `json::field<&T::member>(name, flags)`, and gets from it:
//   - the object form (exact names, unknown members skipped, a repeated member
//     refused, missing members settled in declaration order),
//   - the array form (members by position, trailing defaults),
//   - the reader's messages, word for word as clients see them,
//   - the written form in declaration order.
// Tagged unions (a "type" or "cmd" member naming the kind) and string
// enumerations are declared the same way. Include this only from .cpp files
// that define a type's JSON form: it is template-heavy on purpose.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/node.hpp"
#include "json/value.hpp"

namespace json {

// A refused read. The message is the reader's; the position, when known, is
// appended as " at line L column C" by `Error::text`.
struct Error : std::exception {
    std::string message;
    Position position;
    Error(std::string message_, Position position_) : message(std::move(message_)), position(position_) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string text() const;
};

// Where the value being read came from decides two things the reader's
// messages and tags depend on.
struct Context {
    enum class Origin : std::uint8_t { Text, Value };
    Origin origin = Origin::Text;
    // Inside the body of a tagged union the members were held back while the
    // tag was found: such reads accept a kind's number as its tag, and their
    // errors carry the place where the enclosing read stood (or none at top level).
    bool buffered = false;
    Position buffered_position;
    int depth = 0;

    Position position_of(Position at) const;
};

// Descriptions used by the messages.
std::string describe(const Node& value);  // "integer `5`", "string \"x\"", "map", …
std::string describe_float(double value);
[[noreturn]] void fail_invalid_type(const Node& value, const Context& context, std::string_view expected);
[[noreturn]] void fail_invalid_value(const Node& value, const Context& context, std::string_view expected);
[[noreturn]] void fail_invalid_length(std::size_t length, Position at, const Context& context, std::string_view expected);
[[noreturn]] void fail(std::string message, Position at, const Context& context);
std::string elements_text(std::size_t count);          // "1 element" / "3 elements"
std::string one_of(std::span<const std::string_view> names);  // "one of `a`, `b`"

// ---- primitives --------------------------------------------------------------------------
void read_json(const Node& node, Context& context, bool& out);
void read_json(const Node& node, Context& context, float& out);
void read_json(const Node& node, Context& context, double& out);
void read_json(const Node& node, Context& context, std::uint8_t& out);
void read_json(const Node& node, Context& context, std::uint16_t& out);
void read_json(const Node& node, Context& context, std::uint32_t& out);
void read_json(const Node& node, Context& context, std::uint64_t& out);
void read_json(const Node& node, Context& context, std::int8_t& out);
void read_json(const Node& node, Context& context, std::int32_t& out);
void read_json(const Node& node, Context& context, std::int64_t& out);
void read_json(const Node& node, Context& context, std::string& out);
void read_json(const Node& node, Context& context, Value& out);

Node to_node(bool value);
Node to_node(float value);
Node to_node(double value);
Node to_node(std::uint8_t value);
Node to_node(std::uint16_t value);
Node to_node(std::uint32_t value);
Node to_node(std::uint64_t value);
Node to_node(std::int8_t value);
Node to_node(std::int32_t value);
Node to_node(std::int64_t value);
Node to_node(const std::string& value);
Node to_node(const Value& value);

// The container forms are declared before any is defined so that they nest
// in any order (an optional vector of records, a map of arrays…).
template <class T, std::size_t N>
void read_json(const Node& node, Context& context, std::array<T, N>& out);
template <class T, std::size_t N>
Node to_node(const std::array<T, N>& value);
template <class T>
void read_json(const Node& node, Context& context, std::optional<T>& out);
template <class T>
Node to_node(const std::optional<T>& value);
template <class T>
void read_json(const Node& node, Context& context, std::vector<T>& out);
template <class T>
Node to_node(const std::vector<T>& value);
template <class T>
void read_json(const Node& node, Context& context, std::map<std::string, T>& out);
template <class T>
Node to_node(const std::map<std::string, T>& value);

// Fixed-length arrays (colours, positions, sizes).
void check_fixed_array(const Node& node, Context& context, std::size_t length);

template <class T, std::size_t N>
void read_json(const Node& node, Context& context, std::array<T, N>& out) {
    check_fixed_array(node, context, N);
    ++context.depth;
    for (std::size_t i = 0; i < N; ++i) read_json(node.items[i], context, out[i]);
    --context.depth;
}

template <class T, std::size_t N>
Node to_node(const std::array<T, N>& value) {
    Node out = Node::array();
    for (const auto& item : value) out.items.push_back(to_node(item));
    return out;
}

template <class T>
void read_json(const Node& node, Context& context, std::optional<T>& out) {
    if (node.kind == Kind::Null) {
        out.reset();
        return;
    }
    T value{};
    read_json(node, context, value);
    out = std::move(value);
}

template <class T>
Node to_node(const std::optional<T>& value) {
    return value ? to_node(*value) : Node::null();
}

template <class T>
void read_json(const Node& node, Context& context, std::vector<T>& out) {
    if (node.kind != Kind::Array) fail_invalid_type(node, context, "a sequence");
    out.clear();
    out.reserve(node.items.size());
    ++context.depth;
    for (const auto& item : node.items) read_json(item, context, out.emplace_back());
    --context.depth;
}

template <class T>
Node to_node(const std::vector<T>& value) {
    Node out = Node::array();
    for (const auto& item : value) out.items.push_back(to_node(item));
    return out;
}

// A map keeps the last value of a repeated key, as maps of free-form entries do.
template <class T>
void read_json(const Node& node, Context& context, std::map<std::string, T>& out) {
    if (node.kind != Kind::Object) fail_invalid_type(node, context, "a map");
    out.clear();
    ++context.depth;
    for (const auto& member : node.members) {
        T value{};
        read_json(member.value, context, value);
        out.insert_or_assign(member.key, std::move(value));
    }
    --context.depth;
}

template <class T>
Node to_node(const std::map<std::string, T>& value) {
    Node out = Node::object();
    for (const auto& [key, item] : value) out.add(key, to_node(item));
    return out;
}

template <class T>
bool is_none(const T&) { return false; }
template <class T>
bool is_none(const std::optional<T>& value) { return !value.has_value(); }

// ---- records -----------------------------------------------------------------------------
enum FieldFlags : unsigned {
    required = 0,
    // Absent in either form: keeps the value the record's default constructor gave it.
    defaulted = 1u << 0,
    // An optional member without a default: absent in the object form means none,
    // but the array form still needs its element (which may be null).
    optional = 1u << 1,
    // Written as null when none, instead of being left out.
    write_null = 1u << 2,
    // A list or map that is left out of the written object when it has no entries.
    omit_empty = 1u << 3,
};

struct FieldDef {
    std::string_view name;
    unsigned flags = required;
    // Further accepted names, when the member has them (a command member
    // may answer to three names in all).
    std::string_view alias;
    std::string_view alias_2;
    void (*read)(const Node&, Context&, void* record) = nullptr;
    Node (*write)(const void* record) = nullptr;
    bool (*none)(const void* record) = nullptr;
};

struct RecordDef {
    // "struct Transform" or "struct variant LayerSource::Solid"; the array form's
    // expectation adds " with N elements".
    std::string_view expecting;
    std::vector<FieldDef> fields;
    // A unit kind takes no members: any object, or an array with nothing in it.
    bool unit = false;
};

template <class>
struct member_pointer_traits;
template <class Owner, class Member>
struct member_pointer_traits<Member Owner::*> {
    using owner = Owner;
    using member = Member;
};

// A member that is only ever written (status records, events): no reader is
// instantiated for it, so its type needs no read_json.
template <auto Pointer>
FieldDef write_field(std::string_view name, unsigned flags = required) {
    using Owner = typename member_pointer_traits<decltype(Pointer)>::owner;
    using Member = typename member_pointer_traits<decltype(Pointer)>::member;
    FieldDef def;
    def.name = name;
    def.flags = flags;
    def.write = [](const void* record) { return to_node(static_cast<const Owner*>(record)->*Pointer); };
    def.none = [](const void* record) { return is_none(static_cast<const Owner*>(record)->*Pointer); };
    if constexpr (requires(const Member& member) { member.empty(); }) {
        if (flags & omit_empty)
            def.none = [](const void* record) { return (static_cast<const Owner*>(record)->*Pointer).empty(); };
    }
    return def;
}

template <auto Pointer>
FieldDef field(std::string_view name, unsigned flags = required, std::string_view alias = {},
               std::string_view alias_2 = {}) {
    using Owner = typename member_pointer_traits<decltype(Pointer)>::owner;
    FieldDef def = write_field<Pointer>(name, flags);
    def.alias = alias;
    def.alias_2 = alias_2;
    def.read = [](const Node& node, Context& context, void* record) {
        read_json(node, context, static_cast<Owner*>(record)->*Pointer);
    };
    return def;
}

// The members of a record's body: an object (minus a tag member already taken),
// or an array from `first_item` on.
struct Body {
    const Node* node = nullptr;
    std::size_t skip_member = static_cast<std::size_t>(-1);
    std::size_t first_item = 0;
};

void read_record(Body body, Context& context, void* record, const RecordDef& def);
// Whether the object form reads a member under this key (a name or a second
// name of one of its members); a unit kind reads none.
bool reads_member(const RecordDef& def, std::string_view key);
void write_record_members(Node& out, const void* record, const RecordDef& def);

template <class T>
void read_record(const Node& node, Context& context, T& record, const RecordDef& def) {
    read_record(Body{&node}, context, &record, def);
}

template <class T>
Node write_record(const T& record, const RecordDef& def) {
    Node out = Node::object();
    write_record_members(out, &record, def);
    return out;
}

// ---- tagged unions -----------------------------------------------------------------------
struct KindDef {
    std::string_view tag;         // "solid"
    const RecordDef* record;      // its members
    void (*emplace)(void* target, std::size_t index);  // make the variant hold this kind
    void* (*get)(void* target);                       // the kind's record inside the variant
    const void* (*get_const)(const void* target);
};

struct TaggedDef {
    std::string_view tag_member;  // "type"
    std::string_view enum_name;   // "LayerSource" → "internally tagged enum LayerSource"
    std::vector<KindDef> kinds;   // in declaration order; index == variant index
    std::vector<std::string_view> tags;
};

// Reads the tag, then the chosen kind's members; returns the kind's index.
void read_tagged(const Node& node, Context& context, void* target, const TaggedDef& def);
Node write_tagged(const void* target, std::size_t index, const TaggedDef& def);

template <class Variant, std::size_t I>
KindDef kind(std::string_view tag, const RecordDef& record) {
    KindDef def;
    def.tag = tag;
    def.record = &record;
    def.emplace = [](void* target, std::size_t) { static_cast<Variant*>(target)->template emplace<I>(); };
    def.get = [](void* target) -> void* { return &std::get<I>(*static_cast<Variant*>(target)); };
    def.get_const = [](const void* target) -> const void* { return &std::get<I>(*static_cast<const Variant*>(target)); };
    return def;
}

TaggedDef make_tagged(std::string_view tag_member, std::string_view enum_name, std::vector<KindDef> kinds);

// ---- string enumerations -----------------------------------------------------------------
// Names in declaration order; the index is the enumerator's value.
std::size_t read_enum_index(const Node& node, Context& context, std::span<const std::string_view> names);

// A value-less enumeration: its name as a string, or a one-member object
// whose value is null (the other form in which clients may send one).
std::size_t read_unit_enum(const Node& node, Context& context, std::span<const std::string_view> names);

template <class Enum>
void read_enum(const Node& node, Context& context, std::span<const std::string_view> names, Enum& out) {
    out = static_cast<Enum>(read_unit_enum(node, context, names));
}

template <class Enum>
Node write_enum(Enum value, std::span<const std::string_view> names) {
    return Node::from_string(std::string(names[static_cast<std::size_t>(value)]));
}

}  // namespace json
