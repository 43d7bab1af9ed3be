#pragma once
// Shortest round-trip text of reals, shared by the writer and the reader's messages.
#include <string>
#include <string_view>

namespace json {

std::string format_float(float value);    // "0.1", "60.0", "1e20"
std::string format_double(double value);  // "0.10000000149011612"
std::string quote_debug(std::string_view text);  // "\"a\\\"b\""

}  // namespace json
