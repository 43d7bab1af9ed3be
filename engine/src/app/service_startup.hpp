#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "settings/engine_options.hpp"

// The start-up steps that prepare optional services in the shared state.
// None of them starts a receiver or a peer connection itself.
namespace engine {

struct Devices;
struct PersistedSettings;

struct DefaultAirPlayReceiver {
    std::string_view id;
    std::string_view name;
    std::uint16_t base_port;
};

inline constexpr std::array<DefaultAirPlayReceiver, 2> kDefaultAirPlayReceivers{{
    {"airplay_orvane1", "ORVANE1", 7010},
    {"airplay_orvane2", "ORVANE2", 7020},
}};
inline constexpr std::string_view kDefaultAirPlayReceiverResolution = "1920x1080@60";

// Stores a new signalling manager in the devices' webrtc_manager.
void initialize_webrtc_manager(Devices& devices);

// Adds the two default receivers when none is configured; existing
// configurations are never completed or replaced. A saved name is used
// trimmed, the default name when it is blank.
void register_default_airplay_receivers(Devices& devices, const PersistedSettings& persisted);

// Queues one start request per configured receiver when auto-start is on;
// the frame loop starts them when it takes the queue.
void queue_airplay_autostart_requests(Devices& devices, const settings::AirPlaySettings& airplay);

}  // namespace engine
