#include "ipc/dispatcher/linked_layers.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "common/text.hpp"
#include "ipc/dispatcher/events.hpp"
#include "ipc/dispatcher/shared.hpp"
#include "switcher/switcher.hpp"

namespace ipc::dispatcher {

namespace {

using Source = compositor::LayerSource;

std::optional<std::string> trimmed_instance(const std::optional<std::string>& instance_id) {
    if (!instance_id) {
        return std::nullopt;
    }
    const std::string_view trimmed = common::trim_unicode_whitespace(*instance_id);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

bool is_patched(const LayerAddress& patched, const std::string& screen_id, switcher::BusType bus,
                const std::string& layer_id) {
    return patched.bus == bus && patched.screen_id == screen_id && patched.layer_id == layer_id;
}

void visit_screen(const switcher::Screen& screen, const std::string& screen_id,
                  const std::function<void(const LayerAddress&, const switcher::Layer&)>& visit) {
    for (switcher::BusType bus : {switcher::BusType::pgm, switcher::BusType::pvw}) {
        for (const switcher::Layer& layer : screen.get_bus(bus).layers) {
            visit(LayerAddress{screen_id, bus, layer.id}, layer);
        }
    }
}

// Every layer but the patched one that matches, screens in list order,
// program before preview, each bus in stack order.
std::vector<LayerAddress> collect_targets(const switcher::Switcher& switcher, const LayerAddress& patched,
                                          const std::function<bool(const switcher::Layer&)>& matches) {
    std::vector<LayerAddress> targets;
    for (const std::string& screen_id : switcher.list_screens()) {
        const switcher::Screen* screen = switcher.get_screen(screen_id);
        if (screen == nullptr) {
            continue;
        }
        visit_screen(*screen, screen_id, [&](const LayerAddress& address, const switcher::Layer& layer) {
            if (!is_patched(patched, address.screen_id, address.bus, address.layer_id) && matches(layer)) {
                targets.push_back(address);
            }
        });
    }
    return targets;
}

void patch_target(engine::EngineStatus& status, switcher::Switcher& switcher, const LayerAddress& target,
                  const switcher::LayerPatch& patch, std::set<std::string>& touched) {
    switcher.patch_layer(target.screen_id, target.bus, target.layer_id, patch);
    touched.insert(target.screen_id);
    send_layer_patched(status, target.screen_id, bus_name(target.bus), target.layer_id, patch);
}

void propagate_source(engine::EngineStatus& status, switcher::Switcher& switcher,
                      const std::vector<LayerAddress>& targets, const switcher::LayerPatch& applied,
                      std::set<std::string>& touched) {
    if (targets.empty()) {
        return;
    }
    switcher::LayerPatch derived;
    derived.source = applied.source;
    for (const LayerAddress& target : targets) {
        patch_target(status, switcher, target, derived, touched);
    }
}

std::optional<std::pair<std::string, std::string>> live_source_of(const switcher::Layer& layer) {
    return linked_live_audio_source_target(layer.source);
}

}  // namespace

std::optional<std::pair<std::string, std::string>> instance_key(const std::optional<Source>& patch_source) {
    if (!patch_source) {
        return std::nullopt;
    }
    if (const auto* text = patch_source->get_if<Source::Text>()) {
        if (auto instance = trimmed_instance(text->instance_id)) {
            return std::pair{std::string("text"), std::move(*instance)};
        }
        return std::nullopt;
    }
    if (patch_source->get_if<Source::Timer>() != nullptr) {
        return std::pair{std::string("timer"), std::string(switcher::kGlobalTimerInstanceId)};
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::optional<std::string>>> shader_key(const std::optional<Source>& previous,
                                                                             const std::optional<Source>& patch_source) {
    if (!previous || !patch_source) {
        return std::nullopt;
    }
    const auto* before = previous->get_if<Source::Shader>();
    const auto* after = patch_source->get_if<Source::Shader>();
    if (before == nullptr || after == nullptr || before->shader_id != after->shader_id) {
        return std::nullopt;
    }
    auto instance = trimmed_instance(before->instance_id);
    if (instance != trimmed_instance(after->instance_id)) {
        return std::nullopt;
    }
    return std::pair{before->shader_id, std::move(instance)};
}

std::optional<std::pair<std::string, std::string>> linked_live_audio_source_target(const Source& source) {
    auto target = [](std::string_view kind, std::string_view id) -> std::optional<std::pair<std::string, std::string>> {
        const std::string_view trimmed = common::trim_unicode_whitespace(id);
        if (trimmed.empty()) {
            return std::nullopt;
        }
        return std::pair{std::string(kind), std::string(trimmed)};
    };
    if (const auto* capture = source.get_if<Source::Capture>()) {
        return target("capture", capture->capture_id);
    }
    if (const auto* airplay = source.get_if<Source::AirPlay>()) {
        return target("airplay", airplay->airplay_id);
    }
    if (const auto* ndi = source.get_if<Source::Ndi>()) {
        return target("ndi", ndi->layer_id);
    }
    if (const auto* syphon = source.get_if<Source::Syphon>()) {
        return target("syphon", syphon->layer_id);
    }
    if (const auto* display = source.get_if<Source::OrvaneDisplay>()) {
        return target("orvane_display", display->layer_id);
    }
    return std::nullopt;
}

bool audio_differs(const effects::AudioEffect& a, const effects::AudioEffect& b) {
    return std::fabs(a.volume - b.volume) > std::numeric_limits<float>::epsilon() || a.mute != b.mute;
}

void propagate_to_linked_layers(engine::EngineStatus& status, switcher::Switcher& switcher, const LayerAddress& patched,
                                const switcher::LayerPatch& applied, const LinkKeys& keys,
                                std::set<std::string>& touched) {
    if (keys.instance) {
        const auto& [kind, key] = *keys.instance;
        const bool timer = kind == "timer";
        const auto targets = collect_targets(switcher, patched, [&](const switcher::Layer& layer) {
            if (timer) {
                return layer.source.get_if<Source::Timer>() != nullptr;
            }
            const auto* text = layer.source.get_if<Source::Text>();
            return text != nullptr && text->instance_id == key;
        });
        propagate_source(status, switcher, targets, applied, touched);
    }
    if (keys.shader) {
        const auto& [shader_id, instance] = *keys.shader;
        const auto targets = collect_targets(switcher, patched, [&](const switcher::Layer& layer) {
            const auto* shader = layer.source.get_if<Source::Shader>();
            return shader != nullptr && shader->shader_id == shader_id && trimmed_instance(shader->instance_id) == instance;
        });
        propagate_source(status, switcher, targets, applied, touched);
    }
    if (!keys.changed_audio || !keys.live_source) {
        return;
    }
    const switcher::Screen* screen = switcher.get_screen(patched.screen_id);
    if (screen == nullptr) {
        return;
    }
    std::vector<std::pair<LayerAddress, effects::AudioEffect>> targets;
    visit_screen(*screen, patched.screen_id, [&](const LayerAddress& address, const switcher::Layer& layer) {
        if (!is_patched(patched, address.screen_id, address.bus, address.layer_id) &&
            live_source_of(layer) == keys.live_source) {
            targets.emplace_back(address, layer.effects.audio);
        }
    });
    for (auto& [target, audio] : targets) {
        if (!audio_differs(audio, *keys.changed_audio)) {
            continue;
        }
        // Only volume and mute follow; each layer keeps its own gain and EQ.
        audio.volume = keys.changed_audio->volume;
        audio.mute = keys.changed_audio->mute;
        switcher::LayerPatch derived;
        derived.effects.emplace();
        derived.effects->audio = audio;
        patch_target(status, switcher, target, derived, touched);
    }
}

}  // namespace ipc::dispatcher
