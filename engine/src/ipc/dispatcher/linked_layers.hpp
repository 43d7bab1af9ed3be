#pragma once
// Internal to the dispatcher: layers that show one shared thing follow a
// "layer.patch" of any of them, in the same command and under the same
// switcher lock: text layers of one text instance, every timer layer, shader
// layers of one shader instance, and, for volume and mute, the layers of one
// screen that show the same live source.
#include <optional>
#include <set>
#include <string>

#include "compositor/layer_source.hpp"
#include "effects/layer_effects.hpp"
#include "switcher/layer_patch.hpp"
#include "switcher/presentation.hpp"

namespace engine {
struct EngineStatus;
}
namespace switcher {
struct Switcher;
}

namespace ipc::dispatcher {

struct LayerAddress {
    std::string screen_id;
    switcher::BusType bus = switcher::BusType::pgm;
    std::string layer_id;
};

// What ties the patched layer to others; worked out around the patch.
struct LinkKeys {
    // From the patch's source: ("text", trimmed instance id) or ("timer", global instance).
    std::optional<std::pair<std::string, std::string>> instance;
    // Previous and new source both shaders of one shader id and one instance
    // (trimmed, none when blank): that shader id and instance.
    std::optional<std::pair<std::string, std::optional<std::string>>> shader;
    // ("capture" | "airplay" | "ndi" | "syphon" | "orvane_display", trimmed id) of the patched layer.
    std::optional<std::pair<std::string, std::string>> live_source;
    // The patched layer's new audio, only when its volume or mute changed.
    std::optional<effects::AudioEffect> changed_audio;
};

std::optional<std::pair<std::string, std::string>> instance_key(const std::optional<compositor::LayerSource>& patch_source);
std::optional<std::pair<std::string, std::optional<std::string>>> shader_key(
    const std::optional<compositor::LayerSource>& previous, const std::optional<compositor::LayerSource>& patch_source);
std::optional<std::pair<std::string, std::string>> linked_live_audio_source_target(const compositor::LayerSource& source);
// Volumes further apart than the 32-bit float epsilon, or different mute flags.
bool audio_differs(const effects::AudioEffect& a, const effects::AudioEffect& b);

// Patches every linked layer, adds its screen to `touched` and announces it
// with "layer_patched". Rules run in order: instance, shader, live-source audio.
void propagate_to_linked_layers(engine::EngineStatus& status, switcher::Switcher& switcher, const LayerAddress& patched,
                                const switcher::LayerPatch& applied, const LinkKeys& keys,
                                std::set<std::string>& touched);

}  // namespace ipc::dispatcher
