#pragma once
// The settings document ("settings.json" in Documents/ORVANE/Preferences of
// the home folder): every persistent choice of the engine, with its load
// (read, migrate, clean, write back when the cleaning removed something) and
// its save (clean a private copy, replace the file atomically).
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "settings/audio_settings.hpp"
#include "settings/engine_options.hpp"
#include "settings/screens.hpp"
#include "switcher/layer.hpp"

namespace settings {

// The program bus of a multiviewer screen, kept across restarts.
struct PersistedMultiviewerScreen {
    std::vector<switcher::Layer> pgm_layers;
    std::optional<std::string> pgm_note;  // switcher::normalize_bus_note after cleaning
    bool operator==(const PersistedMultiviewerScreen&) const = default;
};

using MultiviewerScreens = std::map<std::string, PersistedMultiviewerScreen>;

// Where the store's "[Settings]" lines go: the engine log, events at info and
// failed write-backs at error, unless a caller hands streams of its own.
class SettingsLog {
public:
    SettingsLog(std::ostream& out, std::ostream& err) : out_(&out), err_(&err) {}
    static SettingsLog standard() { return SettingsLog(); }

    void event(std::string_view line) const;
    void failure(std::string_view line) const;

private:
    SettingsLog() = default;
    std::ostream* out_ = nullptr;
    std::ostream* err_ = nullptr;
};

// Members in the order of the keys in the file and of positional values.
struct AppSettings {
    // Defined out of line: g++ 12 at -O2 and above reports members of an
    // inlined `AppSettings{}` as maybe uninitialised in every caller.
    AppSettings();

    AirPlaySettings airplay;
    AirPlayReceiverNames airplay_receiver_names;
    CompositionSettings composition;
    std::vector<std::string> switcher_screens = default_switcher_screens();
    ScreenCompositions screen_compositions = default_screen_compositions();
    ScreenLabels screen_labels = default_screen_labels();
    std::vector<ScreenOutputSettings> outputs;
    GridActiveSlots grid_last_session_active_slots;
    MultiviewerScreens multiviewer_screens;
    RedundancySettings redundancy;
    AudioPipelineSettings audio_pipeline;
    AudioMixerSettings audio_mixer;
    EngineRenderMode engine_render_mode = EngineRenderMode::Sdr;
    bool output_frame_lock_mode = false;
    bool operator==(const AppSettings&) const = default;

    // The home folder is HOME as the start-up read it, used as given; it fails
    // with "Could not get HOME directory" when unset, empty or not UTF-8.
    static common::Result<std::filesystem::path> home_dir(const std::optional<std::string>& home);
    static std::filesystem::path settings_dir(const std::filesystem::path& home);
    static std::filesystem::path settings_file(const std::filesystem::path& home);
    static std::filesystem::path media_dir(const std::filesystem::path& home);

    // A missing file is replaced by the default document. A file that cannot
    // be read or parsed fails the load and is left untouched; the next save
    // keeps a copy of it beside the new file before replacing it.
    static common::Result<AppSettings> load(const std::filesystem::path& home, SettingsLog log);
    // In the home folder as the start-up read it, logged as usual.
    static common::Result<AppSettings> load(const std::optional<std::string>& home);
    // Writes a cleaned copy; this value is not changed. Saves of the whole
    // process are serialised, so two writers never interleave their files.
    common::Result<void> save(const std::filesystem::path& home, SettingsLog log) const;
    common::Result<void> save(const std::optional<std::string>& home) const;

    // Removes what interrupted saves left in the settings folder of `home`:
    // files named after the document (or a copy kept aside) followed by
    // ".tmp-" and a process id. Only files of a process that is gone, or
    // older than `started` (this engine's start), are removed, so a save that
    // another running engine has in flight is left alone. Each removal is
    // logged as a settings event; returns how many files were removed.
    static std::size_t remove_stale_temporary_files(const std::filesystem::path& home,
                                                    std::filesystem::file_time_type started, SettingsLog log);
};

// Clamps the main composition and gives every screen profile its size
// clamped and the main rate; returns how many profiles that changed.
std::size_t enforce_global_composition_profiles(AppSettings& settings);

// The document's JSON form; the text is pretty-printed with two spaces.
common::Result<AppSettings> app_settings_from_text(std::string_view text);
std::string app_settings_to_text(const AppSettings& settings);

}  // namespace settings
