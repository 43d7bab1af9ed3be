#pragma once
// The switcher: the engine's set of screens. It creates, renames, deletes and
// lists screens, adds, finds, patches and removes layers on their buses, and once per
// frame-loop tick puts every timer layer on one shared timer and advances
// every screen's transition. It holds no lock: its owner guards it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "switcher/layer_patch.hpp"
#include "switcher/screen.hpp"

namespace switcher {

inline constexpr std::string_view kDefaultScreenId = "main";
// The most layers one bus holds. Every layer costs a draw in every frame of
// its screen, and on a software GPU a few hundred full-size layers already
// take seconds per frame; far beyond any show's need, this keeps a flood of
// adds from stalling the render loop (and shutdown) for minutes.
inline constexpr std::size_t kMaxLayersPerBus = 256;
// The instance every timer layer shares, so all of them show one clock.
inline constexpr std::string_view kGlobalTimerInstanceId = "orvane_global_timer";

struct Switcher {
    std::string default_screen_id{kDefaultScreenId};
    // Keyed by each screen's id; order comes only from list_screens.
    std::unordered_map<std::string, Screen> screens{{std::string(kDefaultScreenId), Screen::create(std::string(kDefaultScreenId))}};

    // The default screen first, then the others in byte-wise order.
    std::vector<std::string> list_screens() const;
    // Exact lookup: case-sensitive, no trimming.
    const Screen* get_screen(std::string_view id) const;
    Screen* get_screen(std::string_view id);

    // The screen id, or the error text a client is shown. Ids given here are
    // trimmed; without one, the first free "screen2", "screen3", … is taken.
    common::Result<std::string> create_screen(std::optional<std::string_view> id = std::nullopt);
    common::Result<std::string> delete_screen(std::string_view id);
    common::Result<std::string> rename_screen(std::string_view old_id, std::string_view new_id);
    // Screen sources naming the old id (trimmed) are pointed at the new one; returns how many.
    std::size_t rewrite_screen_source_references(std::string_view old_id, std::string_view new_id);

    const Layer* get_layer(std::string_view screen_id, BusType bus, std::string_view layer_id) const;
    Layer* get_layer(std::string_view screen_id, BusType bus, std::string_view layer_id);
    // The new layer's id ("L" and the smallest free number on that bus), or
    // none when no screen has the id or the bus already holds kMaxLayersPerBus.
    std::optional<std::string> add_layer(std::string_view screen_id, BusType bus, compositor::LayerSource source);
    // Why a layer cannot be added to the screen's bus, or none when it can.
    std::optional<std::string> layer_add_refusal(std::string_view screen_id, BusType bus) const;
    std::optional<compositor::LayerSource> remove_layer(std::string_view screen_id, BusType bus,
                                                        std::string_view layer_id);
    // False, with nothing changed, when the screen or the layer is missing.
    bool patch_layer(std::string_view screen_id, BusType bus, std::string_view layer_id, const LayerPatch& patch);

    // 0 for a screen that does not exist.
    float get_transition_blend(std::string_view screen_id) const;

    // Once per tick: the shared timer first, then every screen's transition.
    void update();
    void update(Clock::time_point now);
    void update(Clock::time_point now, std::ostream& diagnostics);

    // The first timer layer's source (default screen's program bus first) under the shared instance id.
    std::optional<compositor::LayerSource> canonical_global_timer_source() const;
    void sync_global_timer_layers();
};

}  // namespace switcher
