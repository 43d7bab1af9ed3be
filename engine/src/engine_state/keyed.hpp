#pragma once
// The engine state's tables are keyed by text: screen, media and runtime ids.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

template <class V>
using Map = std::unordered_map<std::string, V>;
using Set = std::unordered_set<std::string>;
using Bytes = std::vector<std::uint8_t>;

}  // namespace engine
