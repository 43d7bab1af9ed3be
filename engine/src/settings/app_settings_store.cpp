// Where the settings document lives, and its load and save.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>
#include <mutex>
#include <sstream>
#include <system_error>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "platform/file/file.hpp"
#include "settings/app_settings.hpp"
#include "settings/document_cleaning.hpp"

namespace settings {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoHome = "Could not get HOME directory";


// As the path is shown in log lines: in double quotes, with quotes and
// backslashes escaped so the line stays unambiguous.
std::string quoted(const fs::path& path) {
    std::string out = "\"";
    for (char c : path.string()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string with_prefix(std::string_view prefix, std::string_view cause) {
    std::string message(prefix);
    message += cause;
    return message;
}

std::string errno_text(int error) { return std::generic_category().message(error); }

common::Result<std::string> read_whole_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return common::fail(errno_text(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return common::fail(errno_text(EIO));
    return std::move(text).str();
}

// The document is replaced whole (see platform::file). Its temporary file is
// "<document>.tmp-<pid>": the process id keeps two engines apart, the save
// lock keeps the threads of one engine apart, and the start-up sweep below
// tells by it whether the writer of a leftover still runs.
common::Result<void> replace_file_atomically(const fs::path& target, std::string_view text) {
    platform::file::AtomicWriteOptions options;
    options.temporary_name = target.filename().string() + ".tmp-" + std::to_string(::getpid());
    if (auto written = platform::file::write_file_atomically(target, text, options); !written) {
        return common::fail(written.error().cause());
    }
    return {};
}

std::string utc_timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// A settings file that does not load holds an operator's configuration the
// engine never read; it is copied aside before a save replaces it. A file
// that loads needs no copy, so only the first save after a failed load pays.
common::Result<void> keep_unloadable_file(const fs::path& file, SettingsLog log) {
    std::error_code error;
    if (fs::symlink_status(file, error).type() == fs::file_type::not_found) return {};
    auto text = read_whole_file(file);
    if (text && common::is_valid_utf8(*text) && app_settings_from_text(*text)) return {};
    if (!text) return common::fail(with_prefix("Failed to keep the settings file that failed to load: ", text.error()));

    fs::path base = file;
    base += ".corrupt-";
    base += utc_timestamp();
    fs::path kept = base;
    for (int attempt = 2; fs::exists(fs::symlink_status(kept, error)); ++attempt) {
        kept = base;
        kept += "-";
        kept += std::to_string(attempt);
    }
    if (auto copied = replace_file_atomically(kept, *text); !copied)
        return common::fail(with_prefix("Failed to keep the settings file that failed to load: ", copied.error()));
    std::string line = "[Settings] Kept the settings file that failed to load as: ";
    line += quoted(kept);
    log.failure(line);
    return {};
}

// One save at a time in the whole process: each save works on its own copy,
// but two interleaved writers could rename their files in the wrong order.
std::mutex& settings_save_lock() {
    static std::mutex lock;
    return lock;
}

// The process id in "<document>….tmp-<pid>", the name replace_file_atomically
// gives its temporary file; none for any other name.
std::optional<pid_t> temporary_file_writer(std::string_view name, std::string_view document) {
    constexpr std::string_view kMark = ".tmp-";
    if (!name.starts_with(document)) return std::nullopt;
    const auto mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark < document.size()) return std::nullopt;
    const std::string_view digits = name.substr(mark + kMark.size());
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::int64_t pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// EPERM means the process exists under another user.
bool process_is_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

AppSettings::AppSettings() = default;

void SettingsLog::event(std::string_view line) const {
    if (out_ == nullptr) {
        common::log_info(line);
        return;
    }
    *out_ << line << '\n' << std::flush;
}

void SettingsLog::failure(std::string_view line) const {
    if (err_ == nullptr) {
        common::log_error(line);
        return;
    }
    *err_ << line << '\n' << std::flush;
}

common::Result<fs::path> AppSettings::home_dir(const std::optional<std::string>& home) {
    // An empty HOME would put the document under the working folder, which
    // changes from run to run: the settings would seem to vanish.
    if (!home || home->empty() || !common::is_valid_utf8(*home)) return common::fail(std::string(kNoHome));
    return fs::path(*home);
}

fs::path AppSettings::settings_dir(const fs::path& home) { return home / "Documents" / "ORVANE" / "Preferences"; }
fs::path AppSettings::settings_file(const fs::path& home) { return settings_dir(home) / "settings.json"; }
fs::path AppSettings::media_dir(const fs::path& home) { return home / "Documents" / "ORVANE" / "media"; }

common::Result<void> AppSettings::save(const fs::path& home, SettingsLog log) const {
    const std::lock_guard guard(settings_save_lock());
    const fs::path folder = settings_dir(home);
    const fs::path file = settings_file(home);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return common::fail(with_prefix("Failed to create settings directory: ", error.message()));
    fs::create_directories(media_dir(home), error);  // best effort: the media library makes it again on use

    AppSettings copy = *this;
    clean_settings_for_save(copy);
    std::string text;
    try {
        text = app_settings_to_text(copy);
    } catch (const std::exception& failure) {
        return common::fail(with_prefix("Failed to serialize settings: ", failure.what()));
    }

    if (auto kept = keep_unloadable_file(file, log); !kept) return kept;
    if (auto written = replace_file_atomically(file, text); !written)
        return common::fail(with_prefix("Failed to write settings: ", written.error()));
    std::string line = "[Settings] ✓ Saved to: ";
    line += quoted(file);
    log.event(line);
    return {};
}

common::Result<void> AppSettings::save(const std::optional<std::string>& home) const {
    auto folder = home_dir(home);
    if (!folder) return common::fail(folder.error());
    return save(*folder, SettingsLog::standard());
}

std::size_t AppSettings::remove_stale_temporary_files(const fs::path& home, fs::file_time_type started,
                                                      SettingsLog log) {
    const fs::path folder = settings_dir(home);
    const std::string document = settings_file(home).filename().string();
    std::error_code error;
    std::size_t removed = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        const auto pid = temporary_file_writer(name, document);
        if (!pid) continue;
        // Never follow a link: only a plain file this store wrote is ours.
        std::error_code ignored;
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) continue;
        const fs::file_time_type written = entry.last_write_time(ignored);
        if (ignored) continue;
        if (process_is_running(*pid) && written >= started) continue;
        if (!fs::remove(entry.path(), error) || error) {
            error.clear();
            continue;
        }
        ++removed;
        std::string line = "[Settings] Removed stale temporary file: ";
        line += quoted(entry.path());
        log.event(line);
    }
    return removed;
}

common::Result<AppSettings> AppSettings::load(const fs::path& home, SettingsLog log) {
    const fs::path file = settings_file(home);
    std::error_code error;
    const bool present = fs::exists(fs::status(file, error));
    // A folder the engine may not look into is not a missing file: writing
    // the defaults there would replace a configuration it could not see.
    if (error && error != std::errc::no_such_file_or_directory)
        return common::fail(with_prefix("Failed to read settings: ", error.message()));
    if (!present) {
        log.event("[Settings] No settings file found, using defaults");
        AppSettings defaults;
        if (auto saved = defaults.save(home, log); !saved) return common::fail(saved.error());
        return defaults;
    }

    auto text = read_whole_file(file);
    if (!text) return common::fail(with_prefix("Failed to read settings: ", text.error()));
    if (!common::is_valid_utf8(*text)) return common::fail("Failed to read settings: stream did not contain valid UTF-8");
    auto parsed = app_settings_from_text(*text);
    if (!parsed) return common::fail(with_prefix("Failed to parse settings: ", parsed.error()));

    AppSettings settings = std::move(*parsed);
    const LoadCleanup cleanup = clean_loaded_settings(settings);
    if (cleanup.counts.any()) {
        log.event(cleanup.counts.log_line());
        if (auto saved = settings.save(home, log); !saved)
            log.failure("[Settings] Failed to persist internal preview cleanup: " + saved.error());
    } else if (cleanup.receiver_names_changed) {
        if (auto saved = settings.save(home, log); !saved)
            log.failure("[Settings] Failed to persist AirPlay receiver name cleanup: " + saved.error());
    }
    std::string line = "[Settings] ✓ Loaded from: ";
    line += quoted(file);
    log.event(line);
    return settings;
}

common::Result<AppSettings> AppSettings::load(const std::optional<std::string>& home) {
    auto folder = home_dir(home);
    if (!folder) return common::fail(folder.error());
    return load(*folder, SettingsLog::standard());
}

}  // namespace settings
