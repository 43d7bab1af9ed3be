#pragma once
// Files replaced whole: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, and the rename is flushed
// too. A crash, a full disk or a power cut leaves either the old file or the
// new one, never a truncated mix, and a link planted at either name is
// replaced, never followed.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::file {

struct AtomicWriteOptions {
    // Permission bits of the new file.
    unsigned mode = 0644;
    // The temporary file's name in the target's folder. Empty: a name no
    // other writer can guess ("<name>.tmp-<pid>-<random>"), created only if
    // nothing stands there, for folders others can write to. A caller's own
    // name is reused when a crash left it behind; the caller keeps its own
    // writers apart and may sweep such leftovers by that name.
    std::string temporary_name;
};

struct WriteFileError {
    enum class Step { create, write, sync, close, replace } step;
    std::filesystem::path path;  // the temporary file, or the target for `replace`
    int error = 0;               // errno

    // The cause alone, e.g. "No space left on device".
    std::string cause() const;
    // "Failed to <step> <path>: <cause>".
    std::string message() const;
};

std::expected<void, WriteFileError> write_file_atomically(const std::filesystem::path& target, std::string_view text,
                                                          const AtomicWriteOptions& options = {});

}  // namespace platform::file
