// The record reader's algorithms and messages. The messages reach clients in
// error replies word for word, so their texts are fixed here once.
#include "json/read.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "json/codec.hpp"
#include "json/number_format.hpp"

namespace json {

std::string Error::text() const {
    if (!position.known()) return message;
    return message + " at line " + std::to_string(position.line) + " column " + std::to_string(position.column);
}

Position Context::position_of(Position at) const {
    if (origin == Origin::Value) return {};
    if (buffered) return buffered_position;
    return at;
}

std::string describe_float(double value) { return "floating point `" + format_double(value) + "`"; }

std::string describe(const Node& value) {
    switch (value.kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
        case Kind::Unsigned: return "integer `" + std::to_string(value.unsigned_value) + "`";
        case Kind::Signed: return "integer `" + std::to_string(value.signed_value) + "`";
        case Kind::Float: return describe_float(value.float_value);
        case Kind::String: return "string " + quote_debug(value.text);
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "null";
}

void fail(std::string message, Position at, const Context& context) {
    throw Error(std::move(message), context.position_of(at));
}

void fail_invalid_type(const Node& value, const Context& context, std::string_view expected) {
    fail("invalid type: " + describe(value) + ", expected " + std::string(expected), value.end, context);
}

void fail_invalid_value(const Node& value, const Context& context, std::string_view expected) {
    fail("invalid value: " + describe(value) + ", expected " + std::string(expected), value.end, context);
}

void fail_invalid_length(std::size_t length, Position at, const Context& context, std::string_view expected) {
    fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected), at, context);
}

std::string elements_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " element" : " elements");
}

std::string one_of(std::span<const std::string_view> names) {
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

// ---- primitives --------------------------------------------------------------------------

void read_json(const Node& node, Context& context, bool& out) {
    if (node.kind != Kind::Bool) fail_invalid_type(node, context, "a boolean");
    out = node.boolean;
}

static double number_as_double(const Node& node) {
    switch (node.kind) {
        case Kind::Unsigned: return static_cast<double>(node.unsigned_value);
        case Kind::Signed: return static_cast<double>(node.signed_value);
        default: return node.float_value;
    }
}

void read_json(const Node& node, Context& context, float& out) {
    if (!node.is_number()) fail_invalid_type(node, context, "f32");
    double value = number_as_double(node);
    // A number past the 32-bit range would become infinite and could never be
    // written back as a number, so it is refused here.
    if (std::abs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        float rounded = static_cast<float>(value);
        if (std::isinf(rounded)) fail_invalid_value(node, context, "f32");
    }
    out = static_cast<float>(value);
}

void read_json(const Node& node, Context& context, double& out) {
    if (!node.is_number()) fail_invalid_type(node, context, "f64");
    out = number_as_double(node);
}

template <class Int>
static Int read_integer(const Node& node, Context& context, std::string_view type_name) {
    using Limits = std::numeric_limits<Int>;
    if (node.kind == Kind::Unsigned) {
        if (node.unsigned_value > static_cast<std::uint64_t>(Limits::max())) fail_invalid_value(node, context, type_name);
        return static_cast<Int>(node.unsigned_value);
    }
    if (node.kind == Kind::Signed) {
        if constexpr (!Limits::is_signed) {
            fail_invalid_value(node, context, type_name);
        } else {
            if (node.signed_value < static_cast<std::int64_t>(Limits::min())) fail_invalid_value(node, context, type_name);
            return static_cast<Int>(node.signed_value);
        }
    }
    fail_invalid_type(node, context, type_name);
}

void read_json(const Node& node, Context& context, std::uint8_t& out) { out = read_integer<std::uint8_t>(node, context, "u8"); }
void read_json(const Node& node, Context& context, std::uint16_t& out) { out = read_integer<std::uint16_t>(node, context, "u16"); }
void read_json(const Node& node, Context& context, std::uint32_t& out) { out = read_integer<std::uint32_t>(node, context, "u32"); }
void read_json(const Node& node, Context& context, std::uint64_t& out) { out = read_integer<std::uint64_t>(node, context, "u64"); }
void read_json(const Node& node, Context& context, std::int8_t& out) { out = read_integer<std::int8_t>(node, context, "i8"); }
void read_json(const Node& node, Context& context, std::int32_t& out) { out = read_integer<std::int32_t>(node, context, "i32"); }
void read_json(const Node& node, Context& context, std::int64_t& out) { out = read_integer<std::int64_t>(node, context, "i64"); }

void read_json(const Node& node, Context& context, std::string& out) {
    if (node.kind != Kind::String) fail_invalid_type(node, context, "a string");
    out = node.text;
}

void read_json(const Node& node, Context&, Value& out) { out = Value(value_from_node(node)); }

Node to_node(bool value) { return Node::from_bool(value); }
Node to_node(float value) { return Node::from_float(value); }
Node to_node(double value) { return Node::from_double(value); }
Node to_node(std::uint8_t value) { return Node::from_unsigned(value); }
Node to_node(std::uint16_t value) { return Node::from_unsigned(value); }
Node to_node(std::uint32_t value) { return Node::from_unsigned(value); }
Node to_node(std::uint64_t value) { return Node::from_unsigned(value); }
Node to_node(std::int8_t value) { return Node::from_signed(value); }
Node to_node(std::int32_t value) { return Node::from_signed(value); }
Node to_node(std::int64_t value) { return Node::from_signed(value); }
Node to_node(const std::string& value) { return Node::from_string(value); }
Node to_node(const Value& value) { return node_from_value(value.get()); }

void check_fixed_array(const Node& node, Context& context, std::size_t length) {
    const std::string expecting = "an array of length " + std::to_string(length);
    if (node.kind != Kind::Array) fail_invalid_type(node, context, expecting);
    if (node.items.size() < length) fail_invalid_length(node.items.size(), node.end, context, expecting);
    if (node.items.size() > length)
        fail_invalid_length(node.items.size(), node.end, context, elements_text(length) + " in sequence");
}

// ---- records -----------------------------------------------------------------------------

static std::size_t find_field(const RecordDef& def, std::string_view key) {
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef& field = def.fields[i];
        if (field.name == key || (!field.alias.empty() && field.alias == key) ||
            (!field.alias_2.empty() && field.alias_2 == key))
            return i;
    }
    return def.fields.size();
}

bool reads_member(const RecordDef& def, std::string_view key) {
    return !def.unit && find_field(def, key) != def.fields.size();
}

static void read_record_object(Body body, Context& context, void* record, const RecordDef& def) {
    const Node& node = *body.node;
    std::vector<bool> seen(def.fields.size(), false);
    ++context.depth;
    for (std::size_t m = 0; m < node.members.size(); ++m) {
        if (m == body.skip_member) continue;
        const Member& member = node.members[m];
        std::size_t index = find_field(def, member.key);
        if (index == def.fields.size()) continue;  // not ours: skipped with its value
        const FieldDef& field = def.fields[index];
        if (seen[index]) fail("duplicate field `" + std::string(field.name) + "`", member.key_end, context);
        seen[index] = true;
        field.read(member.value, context, record);
    }
    --context.depth;
    // Missing members are settled in declaration order so the first is named.
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        if (seen[i] || (def.fields[i].flags & (defaulted | optional))) continue;
        fail("missing field `" + std::string(def.fields[i].name) + "`", node.end, context);
    }
}

static void read_record_array(Body body, Context& context, void* record, const RecordDef& def) {
    const Node& node = *body.node;
    const std::size_t length = node.items.size() + node.skipped_items;
    const std::size_t count = length > body.first_item ? length - body.first_item : 0;
    const std::size_t field_count = def.fields.size();
    ++context.depth;
    for (std::size_t i = 0; i < field_count; ++i) {
        if (i < count) {
            def.fields[i].read(node.items[body.first_item + i], context, record);
            continue;
        }
        if (def.fields[i].flags & defaulted) continue;
        fail_invalid_length(i, node.end, context,
                            std::string(def.expecting) + " with " + elements_text(field_count));
    }
    --context.depth;
    if (count > field_count)
        fail_invalid_length(count, node.end, context, elements_text(field_count) + " in sequence");
}

void read_record(Body body, Context& context, void* record, const RecordDef& def) {
    const Node& node = *body.node;
    if (node.kind == Kind::Object) {
        if (!def.unit) read_record_object(body, context, record, def);
        return;
    }
    if (node.kind == Kind::Array) {
        read_record_array(body, context, record, def);
        return;
    }
    fail_invalid_type(node, context, def.expecting);
}

void write_record_members(Node& out, const void* record, const RecordDef& def) {
    for (const FieldDef& field : def.fields) {
        if (field.none(record) && !(field.flags & write_null)) continue;
        out.add(std::string(field.name), field.write(record));
    }
}

// ---- tagged unions -----------------------------------------------------------------------

TaggedDef make_tagged(std::string_view tag_member, std::string_view enum_name, std::vector<KindDef> kinds) {
    TaggedDef def;
    def.tag_member = tag_member;
    def.enum_name = enum_name;
    def.kinds = std::move(kinds);
    for (const auto& kind : def.kinds) def.tags.push_back(kind.tag);
    return def;
}

std::size_t read_enum_index(const Node& node, Context& context, std::span<const std::string_view> names) {
    if (node.kind == Kind::String) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == node.text) return i;
        fail("unknown variant `" + node.text + "`, expected " + one_of(names), node.end, context);
    }
    // Only a held-back value can name a kind by its number: JSON text read
    // directly never does.
    if (node.kind == Kind::Unsigned && context.buffered) {
        if (node.unsigned_value < names.size()) return static_cast<std::size_t>(node.unsigned_value);
        fail_invalid_value(node, context, "variant index 0 <= i < " + std::to_string(names.size()));
    }
    fail_invalid_type(node, context, "variant identifier");
}

std::size_t read_unit_enum(const Node& node, Context& context, std::span<const std::string_view> names) {
    if (node.kind == Kind::Object && node.members.size() == 1 && node.members.front().value.kind == Kind::Null) {
        Node name = Node::from_string(node.members.front().key);
        name.end = node.members.front().key_end;
        return read_enum_index(name, context, names);
    }
    return read_enum_index(node, context, names);
}

void read_tagged(const Node& node, Context& context, void* target, const TaggedDef& def) {
    if (node.kind != Kind::Object && node.kind != Kind::Array)
        fail_invalid_type(node, context, "internally tagged enum " + std::string(def.enum_name));

    const std::string missing = "missing field `" + std::string(def.tag_member) + "`";
    std::size_t index = 0;
    Body body{&node};
    if (node.kind == Kind::Object) {
        std::size_t tag_member = node.members.size();
        for (std::size_t m = 0; m < node.members.size(); ++m) {
            const Member& member = node.members[m];
            if (member.key != def.tag_member) continue;
            if (tag_member != node.members.size())
                fail("duplicate field `" + std::string(def.tag_member) + "`", member.key_end, context);
            tag_member = m;
            index = read_enum_index(member.value, context, def.tags);
        }
        if (tag_member == node.members.size()) fail(missing, node.end, context);
        body.skip_member = tag_member;
    } else {
        if (node.items.empty()) fail(missing, node.end, context);
        index = read_enum_index(node.items.front(), context, def.tags);
        body.first_item = 1;
    }

    // The members were held back while the tag was found; errors among them
    // point at where the enclosing read stood, or nowhere at the top level.
    Context inner = context;
    if (!context.buffered) {
        inner.buffered = true;
        inner.buffered_position = context.depth > 0 ? node.end : Position{};
    }
    const KindDef& kind = def.kinds[index];
    kind.emplace(target, index);
    read_record(body, inner, kind.get(target), *kind.record);
}

Node write_tagged(const void* target, std::size_t index, const TaggedDef& def) {
    const KindDef& kind = def.kinds[index];
    Node out = Node::object();
    out.add(std::string(def.tag_member), Node::from_string(std::string(kind.tag)));
    write_record_members(out, kind.get_const(target), *kind.record);
    return out;
}

}  // namespace json
