#pragma once
// The one wording of an EGL failure, for the device and the window surfaces
// that share its display.
#include <string>

namespace platform::gpu {

// "Failed to <step>: EGL error 0x….", with the thread's last EGL error.
std::string egl_error_text(const char* step);

}  // namespace platform::gpu
