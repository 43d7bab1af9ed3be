#pragma once
// Record tests here compare messages without their position, which the JSON
// reader's own tests cover.
#include <string>
#include <string_view>

#include "switcher/switcher_json.hpp"
#include "support/json_cases.hpp"

namespace switcher_test {

using test_support::Case;
using test_support::read;

template <class T>
std::string read_then_write(std::string_view text) {
    return test_support::read_then_write<T>(text, test_support::Position::drop);
}

}  // namespace switcher_test
