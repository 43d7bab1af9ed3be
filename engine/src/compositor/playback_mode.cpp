#include "compositor/playback_mode.hpp"

#include <array>
#include <utility>

#include "common/text.hpp"

namespace compositor {
namespace {

constexpr std::array<std::pair<PlaybackMode, std::string_view>, 4> kModeTexts{{
    {PlaybackMode::Loop, "loop"},
    {PlaybackMode::Bounce, "bounce"},
    {PlaybackMode::Hold, "hold"},
    {PlaybackMode::Clear, "clear"},
}};

}  // namespace

PlaybackMode parse_playback_mode(std::string_view text) {
    const std::string_view trimmed = common::trim_unicode_whitespace(text);
    for (const auto& [mode, mode_text] : kModeTexts) {
        if (common::ascii_equals_ignore_case(trimmed, mode_text)) return mode;
    }
    return PlaybackMode::Loop;
}

PlaybackMode parse_pdf_playback_mode(std::string_view text) {
    const PlaybackMode mode = parse_playback_mode(text);
    return mode == PlaybackMode::Bounce ? PlaybackMode::Loop : mode;
}

std::string_view to_string(PlaybackMode mode) {
    for (const auto& [known, mode_text] : kModeTexts) {
        if (known == mode) return mode_text;
    }
    return "loop";
}

}  // namespace compositor
