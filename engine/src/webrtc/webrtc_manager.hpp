#pragma once
// The WebRTC preview sessions of the browser application.
#include <cstddef>

#include "webrtc/encoded_frame.hpp"

namespace webrtc {

// The signalling side of the WebRTC previews; sessions join it later.
class WebRTCManager {
public:
    WebRTCManager() = default;
    std::size_t session_count() const { return 0; }
};

}  // namespace webrtc
