#pragma once
// Output windows on the frame loop's thread: the windows the user closed
// disable their display outputs (also in the settings document, so the next
// run does not reopen them), the saved outputs come back once rendering runs
// steadily, and the control paths' window requests are applied.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outputs/output_manager.hpp"

namespace metal_engine {
class MetalEngine;
}
namespace platform::window_system {
class WindowSystem;
}
namespace settings {
struct AppSettings;
}

namespace engine {

struct EngineState;

inline constexpr std::uint64_t kOutputRestoreFrameCount = 60;

// The displays the window system lists; none without a display server.
std::vector<outputs::AttachedDisplay> attached_displays(platform::window_system::WindowSystem& windows);

// The screen of a display output: its resolved target, else its device id
// read as a screen index.
std::optional<std::size_t> display_output_screen_index(const settings::OutputConfig& output,
                                                       const std::vector<outputs::AttachedDisplay>& displays);

// "[\"a\", \"b\"]"
std::string quoted_id_list(const std::vector<std::string>& ids);

// Ids of the enabled display outputs shown on a closed screen, sorted, once each.
std::vector<std::string> display_outputs_on_screens(const settings::AppSettings& settings,
                                                    const std::vector<std::size_t>& closed_screens,
                                                    const std::vector<outputs::AttachedDisplay>& displays);

void sync_closed_output_windows(EngineState& state, metal_engine::MetalEngine& renderer);
// Runs once, on the first call with at least 60 rendered frames.
void restore_saved_outputs_once(EngineState& state, metal_engine::MetalEngine& renderer,
                                std::uint64_t rendered_frame_count, bool& outputs_restored);
void apply_output_requests(EngineState& state, metal_engine::MetalEngine& renderer);

}  // namespace engine
