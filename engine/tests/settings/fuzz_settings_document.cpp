// libFuzzer entry for reading the settings document. Whatever bytes sit in
// the file, the load must end in settings or a message, never a crash, a hang
// or a read out of bounds; and a document the engine saved must load again
// and save to the same text, or an operator's settings would drift (or be
// lost) across restarts.
//
// The load's steps are taken in memory, in its order (UTF-8 check, parse, the
// load's cleaning; the save's cleaning, text): through the file system every
// input would cost a write and an fsync.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "settings/app_settings.hpp"
#include "settings/document_cleaning.hpp"

namespace {

std::optional<settings::AppSettings> load_from_text(std::string_view text) {
    if (!common::is_valid_utf8(text)) return std::nullopt;
    auto parsed = settings::app_settings_from_text(text);
    if (!parsed) return std::nullopt;
    settings::AppSettings loaded = std::move(*parsed);
    settings::clean_loaded_settings(loaded);
    return loaded;
}

std::string save_to_text(const settings::AppSettings& settings) {
    settings::AppSettings copy = settings;
    settings::clean_settings_for_save(copy);
    return settings::app_settings_to_text(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto loaded = load_from_text(input);
    if (!loaded) return 0;

    const std::string saved = save_to_text(*loaded);
    const auto reloaded = load_from_text(saved);
    if (!reloaded) __builtin_trap();  // a saved document that no longer loads
    if (save_to_text(*reloaded) != saved) __builtin_trap();  // settings changed by a restart
    return 0;
}
