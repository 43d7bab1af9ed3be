#pragma once
// AirPlay receiver configuration, the request that starts or stops one, and
// the handle of a running receiver.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace airplay {

struct AirPlayReceiverConfig {
    std::string id;
    std::string name;        // shown to Apple devices
    std::string resolution;  // "1920x1080@60" for the default receivers
    std::uint16_t port = 0;  // base port: RTSP/HTTP here, mirroring at +100, audio at +101
    bool enabled = true;
    bool running = false;
    bool operator==(const AirPlayReceiverConfig&) const = default;
};

struct AirPlayRequest {
    enum class Kind { start, stop };
    Kind kind = Kind::start;
    std::string receiver_id;
    std::string receiver_name;
    std::optional<std::string> source_address;
    std::string resolution;
    std::uint16_t rtsp_port = 0;
    std::uint16_t http_port = 0;
    bool enable_h265 = true;
    bool enable_hls = false;
    bool operator==(const AirPlayRequest&) const = default;
};

// A running receiver: its threads poll the shared flag and stop when it
// goes false.
struct NativeReceiverHandle {
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
    // The service-announcement processes this receiver started itself.
    std::vector<pid_t> announcement_pids;
};

// Ends and reaps exactly the announcement processes of one receiver. Never a
// match by process name: another engine on the host (a redundancy slave)
// announces under the same name and must keep its announcements.
void stop_mdns_services(std::vector<pid_t> announcement_pids);

}  // namespace airplay
