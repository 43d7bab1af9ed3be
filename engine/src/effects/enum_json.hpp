#pragma once
// Shared reading of the effect groups' string enumerations (internal).
#include <cstddef>
#include <span>
#include <string_view>

#include "json/read.hpp"

namespace effects::detail {

// A value name as a string, or as a one-member object whose value is null
// (the other form clients may send a value-less enumeration in).
std::size_t read_unit_enum(const json::Node& node, json::Context& context,
                           std::span<const std::string_view> names);

}  // namespace effects::detail
