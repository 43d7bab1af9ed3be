// JSON text → Node. A hand-written parser because the reader needs what DOM
// parsers drop: repeated members, input order, the three number kinds and the
// place in the text where each value ended (clients see it in error replies).
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#if !defined(__cpp_lib_to_chars)
#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#endif

#include "json/codec.hpp"

namespace json {
namespace {

// A JSON number literal (already checked against the grammar) as a double,
// correctly rounded. Results that round to zero or past the largest double
// report result_out_of_range; subnormal results are kept.
std::errc read_double(std::string_view literal, double& value) {
#if defined(__cpp_lib_to_chars)
    const char* end = literal.data() + literal.size();
    auto [ptr, ec] = std::from_chars(literal.data(), end, value);
    if (ec == std::errc{} && ptr != end) return std::errc::invalid_argument;
    return ec;
#else
    // libc++ (which the fuzzing build uses) has no floating-point from_chars.
    // strtod rounds as correctly but reads the locale's decimal point, so it
    // is given the "C" locale, made once and never changed.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c_locale == locale_t{}) return std::errc::not_enough_memory;
    const std::string terminated(literal);
    char* stop = nullptr;
    errno = 0;
    const double result = ::strtod_l(terminated.c_str(), &stop, c_locale);
    if (stop != terminated.c_str() + terminated.size()) return std::errc::invalid_argument;
    // strtod also flags subnormal results; only zero and infinity are out of range.
    if (errno == ERANGE && (result == 0.0 || std::isinf(result))) return std::errc::result_out_of_range;
    value = result;
    return std::errc{};
#endif
}

// Deeply nested input must not exhaust the stack of a server task.
constexpr int kMaxDepth = 128;

// Where a string's decoded text goes: all of it, the first `cap` bytes (a key
// that is only compared with short names), or nowhere (a skipped value).
class TextSink {
public:
    TextSink(std::string* out, std::size_t cap) : out_(out), cap_(cap) {}
    static TextSink discard() { return TextSink(nullptr, 0); }

    bool truncated() const { return truncated_; }

    TextSink& operator+=(char c) {
        append(std::string_view(&c, 1));
        return *this;
    }

    void append(std::string_view bytes) {
        if (out_ == nullptr) return;
        if (out_->size() + bytes.size() > cap_) {
            truncated_ = true;
            return;
        }
        out_->append(bytes);
    }

    void append_code_point(std::uint32_t code) {
        char bytes[4];
        std::size_t length;
        if (code < 0x80) {
            bytes[0] = static_cast<char>(code);
            length = 1;
        } else if (code < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (code >> 6));
            bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
            length = 2;
        } else if (code < 0x10000) {
            bytes[0] = static_cast<char>(0xE0 | (code >> 12));
            bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
            length = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (code >> 18));
            bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
            length = 4;
        }
        append(std::string_view(bytes, length));
    }

private:
    std::string* out_;
    std::size_t cap_;
    bool truncated_ = false;
};

class Parser {
public:
    Parser(std::string_view text, TopLevelMembers* top_level) : text_(text), top_level_(top_level) {}

    Node document() {
        skip_whitespace();
        if (at_end()) fail_here("EOF while parsing a value", last_position());
        Node root = value(0, true);
        skip_whitespace();
        if (!at_end()) fail_here("trailing characters", peek_position());
        if (top_level_ != nullptr) top_level_->finished();
        return root;
    }

private:
    std::string_view text_;
    TopLevelMembers* top_level_;
    std::size_t index_ = 0;
    std::uint32_t line_ = 1;
    std::size_t line_start_ = 0;

    bool at_end() const { return index_ >= text_.size(); }
    char peek() const { return text_[index_]; }

    // Position of the character about to be read.
    Position peek_position() const {
        return {line_, static_cast<std::uint32_t>(index_ - line_start_ + 1)};
    }
    // Position of the last character read.
    Position last_position() const {
        return {line_, static_cast<std::uint32_t>(index_ - line_start_)};
    }

    [[noreturn]] void fail_here(std::string message, Position at) { throw Error(std::move(message), at); }

    void advance() {
        if (text_[index_] == '\n') {
            ++line_;
            line_start_ = index_ + 1;
        }
        ++index_;
    }

    void skip_whitespace() {
        while (!at_end()) {
            char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            advance();
        }
    }

    // With `keep` false the value is checked exactly as a kept one (same
    // messages, same depth limit) but nothing of it is built: the result is
    // a null node.
    Node value(int depth, bool keep) {
        switch (peek()) {
            case '{': return object(depth, keep);
            case '[': return array(depth, keep);
            case '"': {
                if (!keep) {
                    TextSink sink = TextSink::discard();
                    string_body(sink);
                    return Node{};
                }
                Node node = Node::from_string(string_body());
                node.end = last_position();
                return node;
            }
            case 't': return literal("true", Node::from_bool(true));
            case 'f': return literal("false", Node::from_bool(false));
            case 'n': return literal("null", Node::null());
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
                fail_here("expected value", peek_position());
        }
    }

    Node literal(std::string_view word, Node node) {
        for (char expected : word) {
            if (at_end()) fail_here("EOF while parsing a value", last_position());
            if (peek() != expected) fail_here("expected ident", peek_position());
            advance();
        }
        node.end = last_position();
        return node;
    }

    Node array(int depth, bool keep) {
        // As for objects: only the document's own items are chosen.
        TopLevelMembers* chooser = depth == 0 && keep ? top_level_ : nullptr;
        if (depth + 1 > kMaxDepth) fail_here("recursion limit exceeded", peek_position());
        advance();  // '['
        Node node = Node::array();
        skip_whitespace();
        if (at_end()) fail_here("EOF while parsing a list", last_position());
        if (peek() == ']') {
            advance();
            node.end = last_position();
            return node;
        }
        while (true) {
            skip_whitespace();
            if (at_end()) fail_here("EOF while parsing a list", last_position());
            if (peek() == ']') fail_here("trailing comma", peek_position());
            const bool build =
                keep && node.skipped_items == 0 && (chooser == nullptr || chooser->keep_item(node.items.size()));
            if (build) {
                node.items.push_back(value(depth + 1, true));
                if (chooser != nullptr) chooser->kept_item(node.items.back());
            } else {
                if (chooser != nullptr) ++node.skipped_items;
                value(depth + 1, false);
            }
            skip_whitespace();
            if (at_end()) fail_here("EOF while parsing a list", last_position());
            if (peek() == ',') {
                advance();
                continue;
            }
            if (peek() == ']') {
                advance();
                node.end = last_position();
                return node;
            }
            fail_here("expected `,` or `]`", peek_position());
        }
    }

    Node object(int depth, bool keep) {
        // Only the document's own members are chosen; nested objects are
        // kept or skipped whole with the member that holds them.
        TopLevelMembers* chooser = depth == 0 && keep ? top_level_ : nullptr;
        if (depth + 1 > kMaxDepth) fail_here("recursion limit exceeded", peek_position());
        advance();  // '{'
        Node node = Node::object();
        skip_whitespace();
        if (at_end()) fail_here("EOF while parsing an object", last_position());
        if (peek() == '}') {
            advance();
            node.end = last_position();
            return node;
        }
        while (true) {
            skip_whitespace();
            if (at_end()) fail_here("EOF while parsing an object", last_position());
            if (peek() == '}') fail_here("trailing comma", peek_position());
            if (peek() != '"') fail_here("key must be a string", peek_position());
            Member member;
            bool keep_member = keep;
            bool whole_key = false;
            if (chooser != nullptr) {
                TextSink key(&member.key, TopLevelMembers::kMaxKeptKeyBytes);
                string_body(key);
                whole_key = !key.truncated();
                keep_member = whole_key && chooser->keep(member.key);
            } else if (keep) {
                member.key = string_body();
            } else {
                TextSink key = TextSink::discard();
                string_body(key);
            }
            member.key_end = last_position();
            skip_whitespace();
            if (at_end()) fail_here("EOF while parsing an object", last_position());
            if (peek() != ':') fail_here("expected `:`", peek_position());
            advance();
            skip_whitespace();
            if (at_end()) fail_here("EOF while parsing a value", last_position());
            if (keep_member) {
                member.value = value(depth + 1, true);
                node.members.push_back(std::move(member));
                if (chooser != nullptr) {
                    chooser->passed(node.members.back().key, node.members.back().value);
                    chooser->kept(node.members.back());
                }
            } else {
                const Node skipped = value(depth + 1, false);
                if (whole_key) chooser->passed(member.key, skipped);
            }
            skip_whitespace();
            if (at_end()) fail_here("EOF while parsing an object", last_position());
            if (peek() == ',') {
                advance();
                continue;
            }
            if (peek() == '}') {
                advance();
                node.end = last_position();
                return node;
            }
            fail_here("expected `,` or `}`", peek_position());
        }
    }

    unsigned hex_digit() {
        if (at_end()) fail_here("EOF while parsing a string", last_position());
        char c = peek();
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else fail_here("invalid escape", peek_position());
        advance();
        return digit;
    }

    unsigned hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) value = value * 16 + hex_digit();
        return value;
    }

    // Length of a well-formed UTF-8 sequence starting at index_, or 0.
    std::size_t utf8_sequence_length() const {
        auto byte = [&](std::size_t offset) {
            return static_cast<unsigned char>(text_[index_ + offset]);
        };
        unsigned char lead = byte(0);
        std::size_t length;
        std::uint32_t code;
        if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; }
        else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0F; }
        else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07; }
        else return 0;
        if (index_ + length > text_.size()) return 0;
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) return 0;
            code = (code << 6) | (byte(i) & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        return length;
    }

    std::string string_body() {
        std::string out;
        TextSink sink(&out, static_cast<std::size_t>(-1));
        string_body(sink);
        return out;
    }

    // Reads a whole string, checking every escape and byte, and hands its
    // decoded text to `out`.
    void string_body(TextSink& out) {
        advance();  // opening quote
        while (true) {
            if (at_end()) fail_here("EOF while parsing a string", last_position());
            unsigned char c = static_cast<unsigned char>(peek());
            if (c == '"') {
                advance();
                return;
            }
            if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string", peek_position());
            if (c == '\\') {
                advance();
                if (at_end()) fail_here("EOF while parsing a string", last_position());
                char escape = peek();
                advance();
                switch (escape) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        std::uint32_t code = hex4();
                        if (code >= 0xDC00 && code <= 0xDFFF)
                            fail_here("lone leading surrogate in hex escape", last_position());
                        if (code >= 0xD800 && code <= 0xDBFF) {
                            if (index_ + 1 >= text_.size() || text_[index_] != '\\' || text_[index_ + 1] != 'u')
                                fail_here("unexpected end of hex escape", peek_position());
                            advance();
                            advance();
                            std::uint32_t low = hex4();
                            if (low < 0xDC00 || low > 0xDFFF)
                                fail_here("lone leading surrogate in hex escape", last_position());
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        }
                        out.append_code_point(code);
                        break;
                    }
                    default: fail_here("invalid escape", last_position());
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                advance();
                continue;
            }
            std::size_t length = utf8_sequence_length();
            if (length == 0) fail_here("invalid unicode code point", peek_position());
            out.append(text_.substr(index_, length));
            index_ += length;
        }
    }

    Node number() {
        std::size_t start = index_;
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            advance();
        }
        auto digits = [&] {
            std::size_t count = 0;
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                advance();
                ++count;
            }
            return count;
        };
        if (at_end()) fail_here("EOF while parsing a value", last_position());
        if (peek() == '0') {
            advance();
            if (!at_end() && peek() >= '0' && peek() <= '9') fail_here("invalid number", peek_position());
        } else if (digits() == 0) {
            fail_here("invalid number", peek_position());
        }
        std::size_t integer_digits = index_ - start - (negative ? 1 : 0);
        bool is_float = false;
        if (!at_end() && peek() == '.') {
            is_float = true;
            advance();
            if (at_end()) fail_here("EOF while parsing a value", last_position());
            if (digits() == 0) fail_here("invalid number", peek_position());
        }
        long long exponent = 0;
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            advance();
            bool exponent_negative = false;
            if (!at_end() && (peek() == '+' || peek() == '-')) {
                exponent_negative = peek() == '-';
                advance();
            }
            if (at_end()) fail_here("EOF while parsing a value", last_position());
            std::size_t exponent_start = index_;
            if (digits() == 0) fail_here("invalid number", peek_position());
            for (std::size_t i = exponent_start; i < index_ && exponent < 100000; ++i)
                exponent = exponent * 10 + (text_[i] - '0');
            if (exponent_negative) exponent = -exponent;
        }
        std::string_view literal = text_.substr(start, index_ - start);
        Position end = last_position();

        if (!is_float) {
            if (!negative) {
                std::uint64_t value = 0;
                auto [ptr, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
                if (ec == std::errc{} && ptr == literal.data() + literal.size()) {
                    Node node = Node::from_unsigned(value);
                    node.end = end;
                    return node;
                }
            } else {
                std::int64_t value = 0;
                auto [ptr, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
                // "-0" has no negative integer to be: it reads as the float -0.0.
                if (ec == std::errc{} && ptr == literal.data() + literal.size() && value != 0) {
                    Node node = Node::from_signed(value);
                    node.end = end;
                    return node;
                }
            }
        }
        double value = 0.0;
        const std::errc ec = read_double(literal, value);
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow is refused.
            if (static_cast<long long>(integer_digits) + exponent > 0) fail_here("number out of range", end);
            value = negative ? -0.0 : 0.0;
        } else if (ec != std::errc{}) {
            fail_here("invalid number", end);
        }
        Node node = Node::from_double(value);
        node.end = end;
        return node;
    }
};

}  // namespace

Node parse_text(std::string_view text) {
    Parser parser(text, nullptr);
    return parser.document();
}

Node parse_text(std::string_view text, TopLevelMembers& members) {
    Parser parser(text, &members);
    return parser.document();
}

}  // namespace json
