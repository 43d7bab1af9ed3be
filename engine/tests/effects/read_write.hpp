#pragma once
// One step for every group's table of cases: read a text as T, and show what
// a client would see back: the written text, or the reader's message. The
// message's position is the JSON reader's concern and is left off here.
#include <stdexcept>
#include <string>
#include <string_view>

#include "effects/curve_editor_json.hpp"
#include "effects/layer_effects_json.hpp"
#include "json/codec.hpp"

namespace effects_test {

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
    const char* input;
    const char* expected;  // written text after reading, or "error: " and the message
};

}  // namespace effects_test
