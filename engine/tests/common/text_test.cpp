#include "common/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Encodes independently of the library, so a wrong byte in its tables shows.
std::string utf8(char32_t code_point) {
    std::string out;
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

std::vector<char32_t> unicode_white_space() {
    std::vector<char32_t> all{0x0020, 0x0085, 0x00A0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c = 0x0009; c <= 0x000D; ++c) {
        all.push_back(c);
    }
    for (char32_t c = 0x2000; c <= 0x200A; ++c) {
        all.push_back(c);
    }
    return all;
}

TEST(TrimUnicodeWhitespace, RemovesEveryWhiteSpaceCodePointFromBothEndsOnly) {
    for (char32_t code_point : unicode_white_space()) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(code_point));
        const std::string space = utf8(code_point);
        EXPECT_EQ(common::trim_unicode_whitespace(space + "name" + space + space), "name");
        EXPECT_EQ(common::trim_unicode_whitespace(space), "");
        const std::string inner = "a" + space + "b";
        EXPECT_EQ(common::trim_unicode_whitespace(inner), inner);
    }
}

TEST(TrimUnicodeWhitespace, HandlesMixedRunsAndLookAlikes) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"plain", "plain"},
        {utf8(0xA0) + " \t\r\n" + utf8(0x3000) + utf8(0x2003), ""},
        {utf8(0xA0) + "Clip 1" + utf8(0x3000), "Clip 1"},
        {utf8(0x3000) + "名前 " + utf8(0x205F), "名前"},
        // Not White_Space: zero-width space, byte order mark, Mongolian vowel separator.
        {utf8(0x200B) + "x" + utf8(0x200B), utf8(0x200B) + "x" + utf8(0x200B)},
        {utf8(0xFEFF) + "x", utf8(0xFEFF) + "x"},
        {utf8(0x180E) + "x", utf8(0x180E) + "x"},
        // à ends in the byte that ends NBSP, Å in the one that ends NEL.
        {"voilà", "voilà"},
        {"Å ", "Å"},
        // Ellipsis shares two leading bytes with U+2028.
        {"wait…", "wait…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(common::trim_unicode_whitespace(c.input), c.expected);
    }
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"Layer 1 ABC xyz", "layer 1 abc xyz"},
        {"ÄBC", "Äbc"},
        {"İSTANBUL", "İstanbul"},
        {"@[`{", "@[`{"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(common::ascii_lowercase(c.input), c.expected);
    }
}

TEST(AsciiCase, EqualityIgnoresOnlyAsciiCase) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const std::vector<Case> cases{
        {"", "", true},
        {"Info", "INFO", true},
        {"program", "Program", true},
        {"abc", "abcd", false},
        {"Ä", "ä", false},
        // Neighbours that differ by the case bit but are not letters.
        {"@", "`", false},
        {"[", "{", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(common::ascii_equals_ignore_case(c.a, c.b), c.equal);
        EXPECT_EQ(common::ascii_equals_ignore_case(c.b, c.a), c.equal);
    }
}

TEST(Utf8Length, TruncatesAtCodePointBoundaries) {
    struct Case {
        std::string input;
        std::size_t max_chars;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"", 5, ""},
        {"hello", 0, ""},
        {"hello", 3, "hel"},
        {"hello", 5, "hello"},
        {"hello", 10, "hello"},
        {"héllo", 1, "h"},
        {"héllo", 2, "hé"},
        {"日本語", 2, "日本"},
        {"日本語", 3, "日本語"},
        {"a😀b", 1, "a"},
        {"a😀b", 2, "a😀"},
        {"😀😀", 1, "😀"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " to " << c.max_chars);
        EXPECT_EQ(common::truncate_chars(c.input, c.max_chars), c.expected);
    }
}

TEST(Utf8Length, CountsCodePointsNotBytes) {
    struct Case {
        std::string input;
        std::size_t chars;
    };
    const std::vector<Case> cases{
        {"", 0},
        {"abc", 3},
        {"héllo", 5},
        {"日本語", 3},
        {"a😀b", 3},
        {utf8(0x3000), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(common::char_count(c.input), c.chars);
    }
}

}  // namespace

TEST(Utf8Validity, AcceptsTextAndRefusesMalformedBytes) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\xc3\xa9\xe3\x80\x80\xf0\x9f\x98\x80", true},  // é, ideographic space, emoji
        {"\xc3", false},                                 // cut short
        {"\xc0\xaf", false},                             // overlong "/"
        {"\xed\xa0\x80", false},                         // surrogate
        {"\xf4\x90\x80\x80", false},                     // past U+10FFFF
        {"\xff", false},
        {"a\x80z", false},                               // stray continuation byte
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(common::is_valid_utf8(text), valid) << text;
}
