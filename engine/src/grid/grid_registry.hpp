#pragma once
// Loaded grids with their playback state, and the slots that were active
// when the engine last ran, kept until the grid that owns them is loaded.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "grid/grid_document.hpp"

namespace grid {

// Grid id → (grid layer id → slot id), as the settings document keeps it.
using ActiveSlots = std::map<std::string, std::map<std::string, std::string>>;

struct GridRequest {
    enum class Kind { load, trigger, stop, unload, clear };
    Kind kind = Kind::load;
    std::string grid_id;
    std::string layer_id;
    std::string slot_id;
    GridDocument document;         // load: replaces the loaded one of that id
    bool apply_autostart = false;  // load: start what the grid's autostart mode says
    bool operator==(const GridRequest&) const = default;
};

class GridRegistry {
public:
    // The loaded document of that id. Nothing loads documents into the
    // registry yet, so there is none to find.
    const GridDocument* grid_document(std::string_view /*grid_id*/) const { return nullptr; }
    // Replaces the whole table: the saved document is the only source.
    void replace_last_session_active_slots(ActiveSlots slots) { last_session_active_slots_ = std::move(slots); }
    const ActiveSlots& last_session_active_slots() const { return last_session_active_slots_; }
    // The slots to restore when the grid is loaded; none for a grid that had none.
    std::optional<std::map<std::string, std::string>> last_session_slots_for(const std::string& grid_id) const;

private:
    ActiveSlots last_session_active_slots_;
};

// Grid id → id of the program screen its document names, so the per-tick
// sync does not read the media library each frame.
struct GridProgramScreenLookupCache {
    std::unordered_map<std::string, std::string> program_screen_by_grid;
};

}  // namespace grid
