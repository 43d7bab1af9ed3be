// Node → JSON text, compact or pretty-printed with two spaces per level.
// Reals are written in the shortest form that reads back to the same value of
// their own width, always with a fraction or an exponent ("60.0", "1e20").
#include <charconv>
#include <cmath>
#include <limits>

#include "json/codec.hpp"
#include "json/number_format.hpp"

namespace json {
namespace {

// The shortest round-trip digits and decimal exponent of a finite, non-zero value.
struct Decimal {
    std::string digits;  // no leading or trailing zeros
    int exponent = 0;    // value = 0.digits × 10^exponent … stored as: point after `exponent` digits
};

template <class Real>
Decimal shortest(Real value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    std::size_t e = text.find('e');
    std::string mantissa(text.substr(0, e));
    int exponent10 = std::stoi(std::string(text.substr(e + 1)));
    Decimal out;
    for (char c : mantissa)
        if (c != '.') out.digits += c;
    while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
    out.exponent = exponent10 + 1;  // digits before the decimal point
    return out;
}

// Lays out digits the way readers of this system's documents expect: plain
// decimals in a moderate range, scientific beyond it.
template <class Real>
std::string layout(Real value, int max_integer_digits, int min_point) {
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    Decimal decimal = shortest(value);
    std::string out = std::signbit(value) ? "-" : "";
    const int length = static_cast<int>(decimal.digits.size());
    const int point = decimal.exponent;  // kk: position of the decimal point
    const int last = point - length;     // k: exponent of the last digit
    if (last >= 0 && point <= max_integer_digits) {
        out += decimal.digits;
        out.append(static_cast<std::size_t>(last), '0');
        out += ".0";
    } else if (point > 0 && point <= max_integer_digits) {
        out += decimal.digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += decimal.digits.substr(static_cast<std::size_t>(point));
    } else if (point > min_point && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += decimal.digits;
    } else {
        out += decimal.digits[0];
        if (length > 1) {
            out += '.';
            out += decimal.digits.substr(1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
    return out;
}

void escape_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char raw : text) {
        unsigned char c = static_cast<unsigned char>(raw);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += raw;
                }
        }
    }
    out += '"';
}

class Writer {
public:
    explicit Writer(Style style) : pretty_(style == Style::pretty) {}

    void write(const Node& node, int indent) {
        switch (node.kind) {
            case Kind::Null: out_ += "null"; break;
            case Kind::Bool: out_ += node.boolean ? "true" : "false"; break;
            case Kind::Unsigned: out_ += std::to_string(node.unsigned_value); break;
            case Kind::Signed: out_ += std::to_string(node.signed_value); break;
            case Kind::Float:
                out_ += node.single_precision ? format_float(static_cast<float>(node.float_value))
                                              : format_double(node.float_value);
                break;
            case Kind::String: escape_string(out_, node.text); break;
            case Kind::Array:
                if (node.items.empty()) {
                    out_ += "[]";
                    break;
                }
                out_ += '[';
                for (std::size_t i = 0; i < node.items.size(); ++i) {
                    if (i) out_ += ',';
                    newline(indent + 1);
                    write(node.items[i], indent + 1);
                }
                newline(indent);
                out_ += ']';
                break;
            case Kind::Object:
                if (node.members.empty()) {
                    out_ += "{}";
                    break;
                }
                out_ += '{';
                for (std::size_t i = 0; i < node.members.size(); ++i) {
                    if (i) out_ += ',';
                    newline(indent + 1);
                    escape_string(out_, node.members[i].key);
                    out_ += pretty_ ? ": " : ":";
                    write(node.members[i].value, indent + 1);
                }
                newline(indent);
                out_ += '}';
                break;
        }
    }

    std::string take() { return std::move(out_); }

private:
    bool pretty_;
    std::string out_;

    void newline(int indent) {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(indent) * 2, ' ');
    }
};

}  // namespace

// A value that is not finite cannot be written as a number; writing it as
// null would make the document unreadable, so it is written as the nearest
// finite value instead (NaN as 0).
std::string format_float(float value) {
    if (std::isnan(value)) value = 0.0f;
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);
    return layout(value, 13, -6);
}

std::string format_double(double value) {
    if (std::isnan(value)) value = 0.0;
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);
    return layout(value, 16, -5);
}

std::string write_text(const Node& node, Style style) {
    Writer writer(style);
    writer.write(node, 0);
    return writer.take();
}

std::string quote_debug(std::string_view text) {
    std::string out;
    escape_string(out, text);
    return out;
}

}  // namespace json

namespace json {

void null_non_finite(Node& node) {
    if (node.kind == Kind::Float && !std::isfinite(node.float_value)) {
        node = Node::null();
        return;
    }
    for (Node& item : node.items) null_non_finite(item);
    for (Member& member : node.members) null_non_finite(member.value);
}

}  // namespace json
