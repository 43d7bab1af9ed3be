#include "frame_loop/surfaces_file.hpp"

#include "common/logging.hpp"
#include "platform/file/file.hpp"

namespace engine {

namespace {

constexpr auto kLogInterval = std::chrono::seconds(2);

}  // namespace

std::string shared_surface_file_text(const SharedSurfaceInfo& info) {
    std::string text = std::to_string(info.pgm_id);
    text += ',';
    text += std::to_string(info.pvw_id);
    text += ',';
    text += std::to_string(info.width);
    text += ',';
    text += std::to_string(info.height);
    text += '\n';
    return text;
}

SharedSurfaceFileWriter::SharedSurfaceFileWriter(std::filesystem::path path) : path_(std::move(path)) {}

bool SharedSurfaceFileWriter::publish(const SharedSurfaceInfo& info, std::chrono::steady_clock::time_point now) {
    if (!last_log_time_) {
        last_log_time_ = now;
    }
    if (last_written_ == info) {
        return false;
    }
    if (auto written = platform::file::write_file_atomically(path_, shared_surface_file_text(info)); !written) {
        if (!last_failure_log_time_ || now - *last_failure_log_time_ >= kLogInterval) {
            last_failure_log_time_ = now;
            std::string line = "[IOSurface] Failed to update shared surface file: ";
            line += written.error().message();
            common::log_warn(line);
        }
        return false;
    }
    last_written_ = info;
    if (now - *last_log_time_ >= kLogInterval) {
        last_log_time_ = now;
        std::string line = "[IOSurface] Updated shared surface file: PGM ID=";
        line += std::to_string(info.pgm_id);
        line += ", PVW ID=";
        line += std::to_string(info.pvw_id);
        line += ", size=";
        line += std::to_string(info.width);
        line += 'x';
        line += std::to_string(info.height);
        common::log_debug(line);
    }
    return true;
}

}  // namespace engine
