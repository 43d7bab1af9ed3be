#pragma once
// Desktop and window capture as live layers, and the request that starts
// or stops one capture.
#include <string>

namespace desktop_capture {

class DesktopCaptureLayerManager {
public:
    DesktopCaptureLayerManager() = default;
};

struct DesktopCaptureRequest {
    enum class Kind { start, stop };
    Kind kind = Kind::start;
    std::string capture_id;
    std::string display_or_window_id;
};

}  // namespace desktop_capture
