// Capture sessions shared by logical capture ids, the per-id audio controls
// of captures, NDI and AirPlay sources, the live-source texture slots and the
// AirPlay frame decoders. All on the frame loop's thread.
#include <algorithm>
#include <cmath>

#include "common/logging.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_state.hpp"

namespace metal_engine {

namespace {

std::string optional_text(const std::optional<std::string>& value) {
    return value ? "Some(\"" + *value + "\")" : std::string("None");
}

float clamped_volume(float volume) {
    return std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace

bool MetalEngine::connector_matches(const std::optional<std::string>& session_connector,
                                    const std::optional<std::string>& requested) {
    return !requested || session_connector == requested;
}

std::string MetalEngine::capture_owner_id(const std::string& capture_id) const {
    const auto alias = state_->capture_owners.find(capture_id);
    return alias == state_->capture_owners.end() ? capture_id : alias->second;
}

std::shared_ptr<CaptureSession> MetalEngine::get_capture_session_for_id(const std::string& capture_id) const {
    const auto found = state_->capture_sessions.find(capture_owner_id(capture_id));
    return found == state_->capture_sessions.end() ? nullptr : found->second;
}

bool MetalEngine::is_capture_running(const std::string& capture_id) const {
    if (const auto session = get_capture_session_for_id(capture_id); session && session->is_running()) return true;
    return state_->desktop_capture_textures.contains(capture_id);
}

std::vector<CaptureDeviceInfo> MetalEngine::list_capture_devices() const {
    return state_->capture_backend->list_devices();
}

common::Result<void> MetalEngine::start_capture(const std::string& capture_id, const std::string& device_id,
                                                std::uint32_t width, std::uint32_t height, double frame_rate,
                                                const std::optional<std::string>& connector) {
    RenderState& state = *state_;
    const std::string owner = capture_owner_id(capture_id);
    if (const auto current = state.capture_sessions.find(owner); current != state.capture_sessions.end()) {
        if (current->second->device_id() == device_id && connector_matches(current->second->connector(), connector)) {
            return {};
        }
        stop_capture(capture_id);
    } else {
        state.capture_owners.erase(capture_id);
    }

    // A running session on the same device and input serves this id too:
    // a device opens once however many layers show it.
    const auto shared = std::ranges::find_if(state.capture_sessions, [&](const auto& entry) {
        return entry.second->device_id() == device_id && entry.second->is_running() &&
               connector_matches(entry.second->connector(), connector);
    });
    if (shared != state.capture_sessions.end()) {
        const std::string key = shared->first;
        if (key != capture_id) {
            state.capture_owners[capture_id] = key;
            const auto count = state.capture_refcounts.find(key);
            const std::size_t refs = (count == state.capture_refcounts.end() ? 1 : count->second) + 1;
            state.capture_refcounts[key] = refs;
            common::log_info("[Capture] Reusing session '" + key + "' for id='" + capture_id + "' (device='" +
                             device_id + "', connector=" + optional_text(connector) +
                             ", refs=" + std::to_string(refs) + ")");
        } else {
            state.capture_owners.erase(capture_id);
            state.capture_refcounts.try_emplace(capture_id, 1);
        }
        auto control = state.capture_audio.find(capture_id);
        if (control == state.capture_audio.end()) control = state.capture_audio.find(key);
        if (control != state.capture_audio.end()) {
            state.capture_backend->set_audio_control(key, control->second.muted, control->second.volume);
        }
        return {};
    }

    auto session = state.capture_backend->create_session(
        state.device, CaptureSessionSettings{device_id, capture_id, width, height, frame_rate, connector});
    if (!session) return common::fail(session.error());
    (*session)->start();
    if (!(*session)->is_running()) {
        return common::fail("Capture session '" + capture_id + "' failed to start (device='" + device_id +
                            "'). Camera/capture hardware may still be busy or unavailable.");
    }
    state.capture_owners.erase(capture_id);
    state.capture_refcounts[capture_id] = 1;
    state.capture_sessions[capture_id] = std::move(*session);
    return {};
}

void MetalEngine::stop_capture(const std::string& capture_id) {
    RenderState& state = *state_;
    std::string owner = capture_id;
    if (const auto alias = state.capture_owners.find(capture_id); alias != state.capture_owners.end()) {
        owner = alias->second;
        state.capture_owners.erase(alias);
    }
    std::size_t count = state.capture_sessions.contains(owner) ? 1 : 0;
    if (const auto stored = state.capture_refcounts.find(owner); stored != state.capture_refcounts.end()) {
        count = stored->second;
    }
    if (count <= 1) {
        state.capture_refcounts.erase(owner);
        if (const auto session = state.capture_sessions.find(owner); session != state.capture_sessions.end()) {
            const std::shared_ptr<CaptureSession> stopping = std::move(session->second);
            state.capture_sessions.erase(session);
            common::log_info("[Capture] Stopping physical session '" + owner + "' (requested by id='" + capture_id +
                             "')");
            stopping->stop();
        }
        std::erase_if(state.capture_owners, [&](const auto& alias) { return alias.second == owner; });
        if (capture_id != owner) state.capture_backend->clear_audio_control(capture_id);
        state.capture_audio.erase(capture_id);
        state.capture_audio.erase(owner);
    } else {
        state.capture_refcounts[owner] = count - 1;
        common::log_info("[Capture] Released logical id='" + capture_id + "' from shared session '" + owner +
                         "' (remaining refs=" + std::to_string(count - 1) + ")");
        state.capture_backend->clear_audio_control(capture_id);
        state.capture_audio.erase(capture_id);
    }
    state.desktop_capture_textures.erase(capture_id);
}

void MetalEngine::set_capture_mute(const std::string& capture_id, bool muted) {
    RenderState& state = *state_;
    const auto stored = state.capture_audio.find(capture_id);
    const AudioControl control{stored == state.capture_audio.end() ? 1.0f : stored->second.volume, muted};
    const std::string owner = capture_owner_id(capture_id);
    state.capture_audio[capture_id] = control;
    state.capture_audio[owner] = control;
    state.capture_backend->set_audio_control(owner, control.muted, control.volume);
}

void MetalEngine::set_capture_volume(const std::string& capture_id, float volume) {
    RenderState& state = *state_;
    const auto stored = state.capture_audio.find(capture_id);
    const AudioControl control{clamped_volume(volume), stored != state.capture_audio.end() && stored->second.muted};
    const std::string owner = capture_owner_id(capture_id);
    state.capture_audio[capture_id] = control;
    state.capture_audio[owner] = control;
    state.capture_backend->set_audio_control(owner, control.muted, control.volume);
}

namespace {

void record_mute(std::unordered_map<std::string, AudioControl>& controls, const std::string& id, bool muted) {
    const auto stored = controls.find(id);
    controls[id] = AudioControl{stored == controls.end() ? 1.0f : stored->second.volume, muted};
}

void record_volume(std::unordered_map<std::string, AudioControl>& controls, const std::string& id, float volume) {
    const auto stored = controls.find(id);
    controls[id] = AudioControl{clamped_volume(volume), stored != controls.end() && stored->second.muted};
}

std::optional<AudioControl> stored_control(const std::unordered_map<std::string, AudioControl>& controls,
                                           const std::string& id) {
    const auto found = controls.find(id);
    if (found == controls.end()) return std::nullopt;
    return found->second;
}

}  // namespace

void MetalEngine::set_ndi_mute(const std::string& layer_id, bool muted) { record_mute(state_->ndi_audio, layer_id, muted); }
void MetalEngine::set_ndi_volume(const std::string& layer_id, float volume) {
    record_volume(state_->ndi_audio, layer_id, volume);
}
void MetalEngine::set_airplay_mute(const std::string& receiver_id, bool muted) {
    record_mute(state_->airplay_audio, receiver_id, muted);
}
void MetalEngine::set_airplay_volume(const std::string& receiver_id, float volume) {
    record_volume(state_->airplay_audio, receiver_id, volume);
}
std::optional<AudioControl> MetalEngine::capture_audio_control(const std::string& capture_id) const {
    return stored_control(state_->capture_audio, capture_id);
}
std::optional<AudioControl> MetalEngine::ndi_audio_control(const std::string& layer_id) const {
    return stored_control(state_->ndi_audio, layer_id);
}
std::optional<AudioControl> MetalEngine::airplay_audio_control(const std::string& receiver_id) const {
    return stored_control(state_->airplay_audio, receiver_id);
}

// ---- texture slots ----

void MetalEngine::update_ndi_texture(const std::string& layer_id, platform::gpu::TexturePtr texture) {
    state_->ndi_textures.insert_or_assign(layer_id, std::move(texture));
}
void MetalEngine::remove_ndi_texture(const std::string& layer_id) { state_->ndi_textures.erase(layer_id); }
void MetalEngine::update_syphon_texture(const std::string& layer_id, platform::gpu::TexturePtr texture) {
    state_->syphon_textures.insert_or_assign(layer_id, std::move(texture));
}
void MetalEngine::remove_syphon_texture(const std::string& layer_id) { state_->syphon_textures.erase(layer_id); }
void MetalEngine::update_desktop_capture_texture(const std::string& capture_id, platform::gpu::TexturePtr texture) {
    state_->desktop_capture_textures.insert_or_assign(capture_id, std::move(texture));
}
void MetalEngine::remove_desktop_capture_texture(const std::string& capture_id) {
    state_->desktop_capture_textures.erase(capture_id);
}
void MetalEngine::update_orvane_display_nv12_textures(const std::string& layer_id, platform::gpu::TexturePtr luma,
                                                      platform::gpu::TexturePtr chroma) {
    state_->orvane_display_textures.erase(layer_id);
    state_->orvane_display_nv12_textures.insert_or_assign(layer_id, OrvaneNv12Textures{std::move(luma), std::move(chroma)});
}
void MetalEngine::remove_orvane_display_texture(const std::string& layer_id) {
    state_->orvane_display_textures.erase(layer_id);
    state_->orvane_display_nv12_textures.erase(layer_id);
}

// ---- AirPlay decoders ----

common::Result<void> MetalEngine::add_airplay_native(const std::string& receiver_id,
                                                     std::unique_ptr<NativeAirPlayDecoder> decoder) {
    if (state_->airplay_decoders.contains(receiver_id)) {
        return common::fail("Native AirPlay decoder " + receiver_id + " already exists");
    }
    state_->airplay_decoders.emplace(receiver_id, std::move(decoder));
    return {};
}

void MetalEngine::remove_airplay_native(const std::string& receiver_id) {
    if (state_->airplay_decoders.erase(receiver_id) == 0) return;
    state_->current_frames.erase(receiver_id);
    state_->previous_frames.erase(receiver_id);
}

std::vector<std::string> MetalEngine::get_active_airplay_ids() const {
    std::vector<std::string> ids;
    for (const auto& [id, decoder] : state_->airplay_decoders) ids.push_back(id);
    return ids;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> MetalEngine::get_airplay_resolution(
    const std::string& receiver_id) const {
    const auto found = state_->airplay_decoders.find(receiver_id);
    if (found == state_->airplay_decoders.end() || !found->second) return std::nullopt;
    return found->second->resolution();
}

bool MetalEngine::get_airplay_resolution_changed(const std::string& receiver_id) {
    const auto found = state_->airplay_decoders.find(receiver_id);
    return found != state_->airplay_decoders.end() && found->second && found->second->resolution_changed();
}

}  // namespace metal_engine
