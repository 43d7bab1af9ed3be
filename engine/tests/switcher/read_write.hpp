#pragma once
// Reading a text as T and showing what a client would see back: the written
// text, or the reader's message without its position (the JSON reader's concern).
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/codec.hpp"
#include "switcher/switcher_json.hpp"

namespace switcher_test {

template <class T>
std::string read_then_write(std::string_view text) {
    auto value = json::from_text<T>(text);
    if (!value) {
        const std::string& message = value.error();
        return "error: " + message.substr(0, message.find(" at line "));
    }
    return json::to_text(*value);
}

template <class T>
T read(std::string_view text) {
    auto value = json::from_text<T>(text);
    if (!value) throw std::runtime_error(value.error());
    return *value;
}

struct Case {
    std::string input;
    std::string expected;  // written text after reading, or "error: " and the message
};

}  // namespace switcher_test
