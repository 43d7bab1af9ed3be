#pragma once
// A parsed JSON document that keeps what a DOM would lose: members in input
// order (duplicates included, so a record can refuse them), the three number
// kinds a reader distinguishes, and where each value and key ended in the text.
#include <cstdint>
#include <string>
#include <vector>

namespace json {

// line 0 means "no position" (values that did not come from text).
struct Position {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    bool known() const { return line != 0; }
    bool operator==(const Position&) const = default;
};

enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

struct Member;

// Node holds a vector of the still-incomplete Member. Nothing in the class body
// may construct or destroy a Node: some standard libraries (libc++) need the
// element type complete wherever a vector's destructor is instantiated.
struct Node {
    Kind kind = Kind::Null;
    // A float written from a 32-bit value prints in its own shortest form
    // ("0.1"), not in the widened double's ("0.10000000149011612").
    bool single_precision = false;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0.0;
    std::string text;
    std::vector<Node> items;
    // Items after `items` that a parse checked but did not build, counted so
    // that a reader can still say how long the array was.
    std::size_t skipped_items = 0;
    std::vector<Member> members;
    Position end;  // the last character of the value

    static Node null();
    static Node from_bool(bool value);
    static Node from_unsigned(std::uint64_t value);
    static Node from_signed(std::int64_t value);  // non-negative values become Unsigned
    static Node from_double(double value);
    static Node from_float(float value);
    static Node from_string(std::string value);
    static Node array();
    static Node object();

    bool is_number() const { return kind == Kind::Unsigned || kind == Kind::Signed || kind == Kind::Float; }
    // Appends a member in order; the writer emits members as added.
    Node& add(std::string key, Node value);
    const Node* find(std::string_view key) const;  // first member with that key
};

struct Member {
    std::string key;
    Position key_end;
    Node value;
};

inline Node Node::null() { return Node{}; }

}  // namespace json
