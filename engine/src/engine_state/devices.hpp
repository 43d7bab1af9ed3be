#pragma once
// The device-backed members: live-source managers, AirPlay receivers, the
// WebRTC sessions and the output windows, with the request queues that feed
// them. The engine state holds this part behind a pointer, so only the parts
// of the engine that reach devices include this header.
#include <memory>
#include <optional>

#include "airplay/receivers.hpp"
#include "desktop_capture/desktop_capture_layer_manager.hpp"
#include "engine_state/keyed.hpp"
#include "engine_state/locked.hpp"
#include "ndi/ndi_layer_manager.hpp"
#include "orvane_display/orvane_display_layer_manager.hpp"
#include "outputs/output_manager.hpp"
#include "syphon/syphon_layer_manager.hpp"
#include "webrtc/webrtc_manager.hpp"

namespace engine {

struct Devices {
    RequestQueue<outputs::OutputRequest> output_requests{"output"};
    RequestQueue<desktop_capture::DesktopCaptureRequest> desktop_capture_requests{"desktop capture"};
    RequestQueue<airplay::AirPlayRequest> airplay_requests{"AirPlay"};
    Locked<Map<airplay::AirPlayReceiverConfig>> airplay_receivers;
    Locked<Map<airplay::NativeReceiverHandle>> native_airplay_receivers;
    // Written only by the start-up while it holds the only handle to the
    // state (it gets a unique_ptr), read-only once the state is shared.
    std::shared_ptr<PoisoningMutex<ndi::NdiLayerManager>> ndi_manager;
    std::shared_ptr<PoisoningMutex<syphon::SyphonLayerManager>> syphon_manager;
    std::shared_ptr<PoisoningMutex<desktop_capture::DesktopCaptureLayerManager>> desktop_capture_manager;
    std::shared_ptr<PoisoningMutex<orvane_display::OrvaneDisplayLayerManager>> orvane_display_manager;
    Locked<std::shared_ptr<webrtc::WebRTCManager>> webrtc_manager;
    Locked<std::optional<outputs::OutputManager>> output_manager;
};

}  // namespace engine
