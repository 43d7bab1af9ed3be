#pragma once
// Record tests here compare messages without their position, which the JSON
// reader's own tests cover.
#include <string>
#include <string_view>

#include "effects/curve_editor_json.hpp"
#include "effects/layer_effects_json.hpp"
#include "support/json_cases.hpp"

namespace effects_test {

using test_support::Case;
using test_support::read;

template <class T>
std::string read_then_write(std::string_view text) {
    return test_support::read_then_write<T>(text, test_support::Position::drop);
}

}  // namespace effects_test
