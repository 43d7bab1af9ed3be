#pragma once
// Entry points: a record to and from JSON text or an in-memory JSON value.
// Each module wraps these for its own types behind non-template functions,
// so only the module's JSON source file instantiates them.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "json/read.hpp"

namespace json {

enum class Style { compact, pretty };

// Text → node, keeping member order, repeated members and positions.
// Throws json::Error with the position of the fault.
Node parse_text(std::string_view text);

// Chooses, while the text is read, which members of the document's own
// object are built. The others are still checked as JSON (the same messages,
// the same nesting limit) but leave nothing behind, so a member that no
// reader wants costs no memory however long it is.
class TopLevelMembers {
public:
    // A key longer than this is not kept: it is compared only up to here.
    static constexpr std::size_t kMaxKeptKeyBytes = 256;

    virtual ~TopLevelMembers() = default;
    virtual bool keep(std::string_view key) = 0;
    // Told of each kept member once its value is read, in document order.
    virtual void kept(const Member& member) { (void)member; }

    // The same for a document that is an array: once an item is left out,
    // so are all after it (they are only counted, in `skipped_items`).
    virtual bool keep_item(std::size_t index) {
        (void)index;
        return true;
    }
    virtual void kept_item(const Node& item) { (void)item; }

    // Told of every member of the document's own object, kept or not, in
    // document order, so a caller can note a few small members in the same
    // pass. A member that is not kept arrives without its text or items (a
    // string as null, an array or object empty); numbers, true, false and
    // null arrive whole. A key cut short at kMaxKeptKeyBytes is not told.
    virtual void passed(std::string_view key, const Node& value) {
        (void)key;
        (void)value;
    }
    // Told once the whole text has been read as one JSON document.
    virtual void finished() {}
};

Node parse_text(std::string_view text, TopLevelMembers& members);
std::string write_text(const Node& node, Style style = Style::compact);

// An in-memory value orders object members by name and holds every real as
// a 64-bit float.
Node node_from_value(const nlohmann::json& value);
nlohmann::json value_from_node(const Node& node);

template <class T>
common::Result<T> from_text(std::string_view text) {
    try {
        Node node = parse_text(text);
        Context context;
        T out{};
        read_json(node, context, out);
        return out;
    } catch (const Error& error) {
        return common::fail(error.text());
    }
}

template <class T>
common::Result<T> from_value(const nlohmann::json& value) {
    try {
        Node node = node_from_value(value);
        Context context;
        context.origin = Context::Origin::Value;
        T out{};
        read_json(node, context, out);
        return out;
    } catch (const Error& error) {
        return common::fail(error.text());
    }
}

// Reads a value that an enclosing tagged reader held back (a member of a
// control command): the kind's number is accepted as a tag, and errors carry
// no position.
template <class T>
common::Result<T> from_buffered(const Node& node) {
    try {
        Context context;
        context.buffered = true;
        T out{};
        read_json(node, context, out);
        return out;
    } catch (const Error& error) {
        return common::fail(error.text());
    }
}

template <class T>
std::string to_text(const T& value, Style style = Style::compact) {
    return write_text(to_node(value), style);
}

template <class T>
nlohmann::json to_value(const T& value) {
    return value_from_node(to_node(value));
}

}  // namespace json

namespace json {

// Control clients read a value that is not finite as null; stored documents
// never contain one (the writer keeps them readable instead), so the wire
// form of replies and events replaces them before writing.
void null_non_finite(Node& node);

}  // namespace json
