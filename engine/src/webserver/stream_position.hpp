#pragma once
// Where one viewer's decoder stands in one encoded stream. A delta frame
// decodes only on top of the frame just before it, and the preview socket
// sends the newest frame only, so a frame that was replaced before it was
// sent leaves a gap. After a gap the viewer is sent nothing until the next
// key frame: a delta sent across it would show a corrupt picture until then.
#include <cstdint>
#include <optional>

namespace webrtc {
struct EncodedFrame;
}

namespace webserver {

class StreamPosition {
public:
    enum class Verdict {
        send,
        // Not sent; the viewer needs a key frame and the stream should ask for one.
        skip_and_ask_for_key,
        // Not sent; a key frame asked for a moment ago is still on its way.
        skip,
    };

    // A key frame asked for comes with the encoder's next frame or the one
    // after (the request is taken on the next preview tick, behind the frame
    // being read back). None by this many frames after asking means it was
    // replaced before it could be sent, so it is asked for again.
    static constexpr std::uint64_t kFramesBeforeAskingAgain = 4;

    // A new viewer starts waiting for a key frame.
    Verdict take(const webrtc::EncodedFrame& frame);
    // A new stream (an encoder made anew): wait for its first key frame.
    void restart();

private:
    std::optional<std::uint64_t> last_sent_;
    bool waiting_for_key_ = true;
    // The frame at which a key frame was last asked for while waiting.
    std::optional<std::uint64_t> asked_at_;
};

}  // namespace webserver
