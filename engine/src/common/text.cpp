#include "common/text.hpp"

#include <algorithm>
#include <array>

namespace common {
namespace {

// UTF-8 encodings of the Unicode White_Space property. Because UTF-8 is
// self-synchronising, matching these as byte prefixes or suffixes of valid
// text can only ever match whole code points.
constexpr std::array<std::string_view, 25> whitespace_encodings{
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",                              // U+0085 next line
    "\xC2\xA0",                              // U+00A0 no-break space
    "\xE1\x9A\x80",                          // U+1680 ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",  // U+2000..U+200A
    "\xE2\x80\xA8",                          // U+2028 line separator
    "\xE2\x80\xA9",                          // U+2029 paragraph separator
    "\xE2\x80\xAF",                          // U+202F narrow no-break space
    "\xE2\x81\x9F",                          // U+205F medium mathematical space
    "\xE3\x80\x80",                          // U+3000 ideographic space
};

std::size_t leading_whitespace_bytes(std::string_view text) {
    for (std::string_view encoding : whitespace_encodings) {
        if (text.starts_with(encoding)) {
            return encoding.size();
        }
    }
    return 0;
}

std::size_t trailing_whitespace_bytes(std::string_view text) {
    for (std::string_view encoding : whitespace_encodings) {
        if (text.ends_with(encoding)) {
            return encoding.size();
        }
    }
    return 0;
}

bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
    while (const std::size_t bytes = leading_whitespace_bytes(text)) {
        text.remove_prefix(bytes);
    }
    while (const std::size_t bytes = trailing_whitespace_bytes(text)) {
        text.remove_suffix(bytes);
    }
    return text;
}

std::string ascii_lowercase(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), ascii_lower);
    return lowered;
}

bool ascii_equals_ignore_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

std::string_view truncate_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars_seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_continuation_byte(text[i])) {
            if (chars_seen == max_chars) {
                return text.substr(0, i);
            }
            ++chars_seen;
        }
    }
    return text;
}

std::size_t char_count(std::string_view text) {
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char byte) { return !is_continuation_byte(byte); }));
}

bool is_valid_utf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length = 0;
        char32_t code_point = 0;
        if (lead < 0x80) {
            ++index;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code_point = lead & 0x1FU;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code_point = lead & 0x0FU;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code_point = lead & 0x07U;
        } else {
            return false;
        }
        if (index + length > text.size()) return false;
        for (std::size_t offset = 1; offset < length; ++offset) {
            const auto next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (next & 0x3FU);
        }
        static constexpr char32_t smallest_for_length[5]{0, 0, 0x80, 0x800, 0x10000};
        if (code_point < smallest_for_length[length] || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF))
            return false;
        index += length;
    }
    return true;
}

}  // namespace common
