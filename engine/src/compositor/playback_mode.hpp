#pragma once
// What a clip (or a PDF document) does when it reaches the end of its range.
// Operators, documents and the wire spell it as text; everything past the
// parser works with the enum, and the text is written back only for replies
// and status.
#include <cstdint>
#include <string_view>

namespace compositor {

enum class PlaybackMode : std::uint8_t {
    Loop,    // wraps to the in point
    Bounce,  // turns round at either end
    Hold,    // stops on the last picture
    Clear,   // stops and hides the picture
};

// Trimmed (Unicode white space) and compared without ASCII case; any other
// word, the empty text included, is Loop.
PlaybackMode parse_playback_mode(std::string_view text);

// PDF pages have no bounce: the document plays forward or stops.
PlaybackMode parse_pdf_playback_mode(std::string_view text);

// "loop", "bounce", "hold" or "clear".
std::string_view to_string(PlaybackMode mode);

}  // namespace compositor
