#include "screen_assembly/screen_ids.hpp"

#include "common/text.hpp"

namespace screen_assembly {

std::string_view normalize_screen_source_bus(std::string_view bus) {
    const std::string_view trimmed = common::trim_unicode_whitespace(bus);
    if (common::ascii_equals_ignore_case(trimmed, kBusPvw)) return kBusPvw;
    if (common::ascii_equals_ignore_case(trimmed, kBusMix)) return kBusMix;
    return kBusPgm;
}

std::optional<std::pair<std::string_view, std::string_view>> runtime_screen_bus_pair(std::string_view text) {
    const auto first_colon = text.find(':');
    if (first_colon == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(first_colon + 1);
    if (const auto second_colon = rest.find(':'); second_colon != std::string_view::npos) {
        rest = rest.substr(0, second_colon);
    }
    const std::string_view screen = common::trim_unicode_whitespace(text.substr(0, first_colon));
    const std::string_view bus = common::trim_unicode_whitespace(rest);
    if (screen.empty()) return std::nullopt;
    if (!common::ascii_equals_ignore_case(bus, kBusPgm) && !common::ascii_equals_ignore_case(bus, kBusPvw)) {
        return std::nullopt;
    }
    return std::pair{screen, bus};
}

bool is_internal_audio_screen_id(std::string_view screen_id) {
    return settings::is_virtual_screen_id(screen_id) || settings::is_multiviewer_screen_id(screen_id);
}

}  // namespace screen_assembly
