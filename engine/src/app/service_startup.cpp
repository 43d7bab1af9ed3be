#include "app/service_startup.hpp"

#include <memory>
#include <string>
#include <vector>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "engine_state/devices.hpp"
#include "engine_state/persisted_settings.hpp"

namespace engine {

void initialize_webrtc_manager(Devices& devices) {
    *devices.webrtc_manager.write() = std::make_shared<webrtc::WebRTCManager>();
    common::log_info("[WebRTC] Initialized signaling manager");
}

void register_default_airplay_receivers(Devices& devices, const PersistedSettings& persisted) {
    // Lock order: receivers first, then settings, as every other user of both.
    auto receivers = devices.airplay_receivers.write();
    if (!receivers->empty()) {
        return;
    }
    const settings::AirPlayReceiverNames names = persisted.settings.read()->airplay_receiver_names;
    for (const DefaultAirPlayReceiver& receiver : kDefaultAirPlayReceivers) {
        std::string name(receiver.name);
        if (const auto saved = names.find(std::string(receiver.id)); saved != names.end()) {
            std::string trimmed(common::trim_unicode_whitespace(saved->second));
            if (!trimmed.empty()) {
                name = std::move(trimmed);
            }
        }
        airplay::AirPlayReceiverConfig config;
        config.id = std::string(receiver.id);
        config.name = std::move(name);
        config.resolution = std::string(kDefaultAirPlayReceiverResolution);
        config.port = receiver.base_port;
        config.enabled = true;
        config.running = false;
        receivers->emplace(config.id, std::move(config));
    }
}

void queue_airplay_autostart_requests(Devices& devices, const settings::AirPlaySettings& airplay) {
    if (!airplay.auto_start) {
        common::log_info("[AirPlay] Auto-start disabled in settings");
        return;
    }
    std::vector<airplay::AirPlayReceiverConfig> configs;
    {
        const auto receivers = devices.airplay_receivers.read();
        for (const auto& [id, config] : *receivers) {
            configs.push_back(config);
        }
    }
    if (configs.empty()) {
        common::log_info("[AirPlay] Auto-start enabled but no receivers are registered");
        return;
    }
    for (const airplay::AirPlayReceiverConfig& config : configs) {
        airplay::AirPlayRequest request;
        request.kind = airplay::AirPlayRequest::Kind::start;
        request.receiver_id = config.id;
        request.receiver_name = config.name;
        request.resolution = airplay.resolution;
        request.rtsp_port = config.port;
        request.http_port = config.port;
        request.enable_h265 = airplay.enable_h265;
        request.enable_hls = airplay.enable_hls;
        devices.airplay_requests.push(std::move(request));

        std::string line = "[AirPlay] Queued auto-start receiver '";
        line += config.id;
        line += "' (";
        line += config.name;
        line += ") on base port ";
        line += std::to_string(config.port);
        common::log_info(line);
    }
}

}  // namespace engine
