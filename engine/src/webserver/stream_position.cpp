#include "webserver/stream_position.hpp"

#include "webrtc/encoded_frame.hpp"

namespace webserver {

StreamPosition::Verdict StreamPosition::take(const webrtc::EncodedFrame& frame) {
    if (frame.keyframe) {
        waiting_for_key_ = false;
        asked_at_.reset();
        last_sent_ = frame.sequence;
        return Verdict::send;
    }
    if (!waiting_for_key_ && last_sent_ && frame.sequence == *last_sent_ + 1) {
        last_sent_ = frame.sequence;
        return Verdict::send;
    }
    waiting_for_key_ = true;
    // A stream numbered anew (lower than the request) asks again at once.
    const bool asked_lately = asked_at_ && frame.sequence >= *asked_at_ &&
                              frame.sequence - *asked_at_ < kFramesBeforeAskingAgain;
    if (asked_lately) return Verdict::skip;
    asked_at_ = frame.sequence;
    return Verdict::skip_and_ask_for_key;
}

void StreamPosition::restart() {
    last_sent_.reset();
    asked_at_.reset();
    waiting_for_key_ = true;
}

}  // namespace webserver
