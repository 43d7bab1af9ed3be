#include "platform/av/ffmpeg_handles.hpp"

extern "C" {
#include <libavutil/error.h>
}

namespace platform::ffmpeg {

std::string av_error_text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

}  // namespace platform::ffmpeg
