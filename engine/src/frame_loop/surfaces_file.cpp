#include "frame_loop/surfaces_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "common/logging.hpp"

namespace engine {

namespace {

constexpr auto kLogInterval = std::chrono::seconds(2);

// "Failed to {step} {path}: {cause}" from errno.
std::string failure(std::string_view step, const std::string& path) {
    std::string message = "Failed to ";
    message += step;
    message += ' ';
    message += path;
    message += ": ";
    message += std::strerror(errno);
    return message;
}

std::string temporary_name_beside(const std::filesystem::path& path) {
    std::random_device random;
    std::string name = path.filename().string();
    name += ".tmp-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(random());
    return (path.parent_path() / name).string();
}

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

common::Result<void> write_file_atomically(const std::filesystem::path& path, const std::string& text) {
    const std::string temporary = temporary_name_beside(path);
    // O_EXCL with O_NOFOLLOW: a name someone planted (file or link) is never opened.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return common::fail(failure("create", temporary));
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            std::string message = failure("write", temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            return common::fail(std::move(message));
        }
        written += static_cast<std::size_t>(count);
    }
    ::close(fd);
    // rename replaces a link at the final name itself, never its target.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string message = failure("replace", path.string());
        ::unlink(temporary.c_str());
        return common::fail(std::move(message));
    }
    return {};
}

SharedSurfaceFileWriter::SharedSurfaceFileWriter(std::filesystem::path path) : path_(std::move(path)) {}

bool SharedSurfaceFileWriter::publish(const SharedSurfaceInfo& info, std::chrono::steady_clock::time_point now) {
    if (!last_log_time_) {
        last_log_time_ = now;
    }
    if (last_written_ == info) {
        return false;
    }
    if (auto written = write_file_atomically(path_, shared_surface_file_text(info)); !written) {
        if (!last_failure_log_time_ || now - *last_failure_log_time_ >= kLogInterval) {
            last_failure_log_time_ = now;
            std::string line = "[IOSurface] Failed to update shared surface file: ";
            line += written.error();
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
