#pragma once
// The step most record tests share: read a text as T and show what a client
// would see back, the written text or "error: " and the reader's message.
// Include the record's JSON header before this one.
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/codec.hpp"

namespace test_support {

struct Case {
    std::string input;
    std::string expected;  // written text after reading, or "error: " and the message
};

// Whether a message keeps its " at line … column …" tail; record tests that
// are not about positions drop it, the reader's own tests keep it.
enum class Position { keep, drop };

template <class T>
std::string read_then_write(std::string_view text, Position position = Position::keep) {
    auto value = json::from_text<T>(text);
    if (!value) {
        const std::string& message = value.error();
        return "error: " + (position == Position::keep ? message : message.substr(0, message.find(" at line ")));
    }
    return json::to_text(*value);
}

template <class T>
T read(std::string_view text) {
    auto value = json::from_text<T>(text);
    if (!value) throw std::runtime_error(value.error());
    return *value;
}

}  // namespace test_support
