#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text helpers for names and values that arrive from documents, clients and
// the command line. Text is assumed to be valid UTF-8; lengths and limits are
// counted in Unicode scalar values, as users see characters, not in bytes.
namespace common {

// Removes every Unicode White_Space code point (not only ASCII blanks, so a
// no-break space pasted from a document does not survive) from both ends.
std::string_view trim_unicode_whitespace(std::string_view text);

// Only A-Z are folded: protocol words and level names are ASCII, and folding
// beyond ASCII would depend on the locale and could change byte lengths.
std::string ascii_lowercase(std::string_view text);

bool ascii_equals_ignore_case(std::string_view a, std::string_view b);

// Limits are counted in characters as users see them, and a cut inside a
// UTF-8 sequence would leave text that JSON writers refuse.
std::string_view truncate_chars(std::string_view text, std::size_t max_chars);

std::size_t char_count(std::string_view text);

// Whether raw bytes (an environment value, a file, a socket read) are UTF-8
// text: overlong forms, surrogates and values past U+10FFFF are not.
bool is_valid_utf8(std::string_view text);

}  // namespace common
