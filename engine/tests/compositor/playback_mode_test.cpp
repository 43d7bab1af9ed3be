// The playback mode's one parser against every spelling the operator's text,
// documents and commands have ever been accepted in, so the wire texts stay
// as they were when the three old normalisers became one.
#include <gtest/gtest.h>

#include <string_view>

#include "compositor/playback_mode.hpp"

namespace {

using compositor::PlaybackMode;

// Every spelling the operator's text may take, with the wire text it settles
// to for a video (bounce kept) and for a PDF document (no bounce).
struct Spelling {
    std::string_view given;
    std::string_view video;
    std::string_view pdf;
};
constexpr Spelling kSpellings[] = {
    {"loop", "loop", "loop"},
    {"LOOP", "loop", "loop"},
    {" Loop\t", "loop", "loop"},
    {"bounce", "bounce", "loop"},
    {" Bounce ", "bounce", "loop"},
    {"BOUNCE", "bounce", "loop"},
    {"hold", "hold", "hold"},
    {"HOLD", "hold", "hold"},
    {"\u00a0Hold\u2003", "hold", "hold"},
    {"clear", "clear", "clear"},
    {"Clear\n", "clear", "clear"},
    {"", "loop", "loop"},
    {"   ", "loop", "loop"},
    {"pingpong", "loop", "loop"},
    {"once", "loop", "loop"},
    {"play_once", "loop", "loop"},
    {"b ounce", "loop", "loop"},
    {"holds", "loop", "loop"},
    {"clear!", "loop", "loop"},
    {"\u0130old", "loop", "loop"},
};

TEST(PlaybackModeParse, EverySpellingSettlesToItsWireText) {
    for (const Spelling& s : kSpellings) {
        EXPECT_EQ(compositor::to_string(compositor::parse_playback_mode(s.given)), s.video) << "'" << s.given << "'";
        EXPECT_EQ(compositor::to_string(compositor::parse_pdf_playback_mode(s.given)), s.pdf) << "'" << s.given << "'";
    }
}

TEST(PlaybackModeParse, EachModeReadsBackFromItsOwnText) {
    for (PlaybackMode mode : {PlaybackMode::Loop, PlaybackMode::Bounce, PlaybackMode::Hold, PlaybackMode::Clear}) {
        EXPECT_EQ(compositor::parse_playback_mode(compositor::to_string(mode)), mode) << compositor::to_string(mode);
    }
}

}  // namespace
