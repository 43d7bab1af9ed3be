#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/file/file.hpp"
#include "platform/process/process.hpp"

namespace platform::file {

namespace {

using platform::process::OwnedFd;

const char* step_word(WriteFileError::Step step) {
    switch (step) {
        case WriteFileError::Step::create: return "create";
        case WriteFileError::Step::write: return "write";
        case WriteFileError::Step::sync: return "sync";
        case WriteFileError::Step::close: return "close";
        case WriteFileError::Step::replace: return "replace";
    }
    return "write";
}

std::string unique_temporary_name(const std::filesystem::path& target) {
    std::random_device random;
    std::string name = target.filename().string();
    name += ".tmp-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(random());
    return name;
}

}  // namespace

std::string WriteFileError::cause() const { return std::generic_category().message(error); }

std::string WriteFileError::message() const {
    std::string text = "Failed to ";
    text += step_word(step);
    text += ' ';
    text += path.string();
    text += ": ";
    text += cause();
    return text;
}

std::expected<void, WriteFileError> write_file_atomically(const std::filesystem::path& target, std::string_view text,
                                                          const AtomicWriteOptions& options) {
    const bool unique = options.temporary_name.empty();
    const std::filesystem::path temporary =
        target.parent_path() / (unique ? unique_temporary_name(target) : options.temporary_name);
    // O_NOFOLLOW: a link planted at the temporary name is never written
    // through. A guessable name of the caller's own may be a leftover of a
    // crash and is truncated; an unguessable one must not exist at all.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (unique ? O_EXCL : O_TRUNC);
    OwnedFd file(::open(temporary.c_str(), flags, static_cast<mode_t>(options.mode)));
    if (!file.valid()) {
        return std::unexpected(WriteFileError{WriteFileError::Step::create, temporary, errno});
    }
    const auto fail = [&](WriteFileError::Step step, const std::filesystem::path& path, int error) {
        file.close();
        ::unlink(temporary.c_str());
        return std::unexpected(WriteFileError{step, path, error});
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(file.get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return fail(WriteFileError::Step::write, temporary, count < 0 ? errno : EIO);
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(file.get()) != 0) return fail(WriteFileError::Step::sync, temporary, errno);
    // close() reports write-back errors of some file systems; they count.
    if (const int error = file.close(); error != 0) return fail(WriteFileError::Step::close, temporary, error);
    // rename replaces a link at the final name itself, never its target.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return fail(WriteFileError::Step::replace, target, errno);
    // The rename itself must reach the disk, or a power cut could bring the
    // old file back after the caller reported the write. Best effort: the
    // new file is in place either way.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (OwnedFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); directory.valid()) {
        ::fsync(directory.get());
    }
    return {};
}

}  // namespace platform::file
