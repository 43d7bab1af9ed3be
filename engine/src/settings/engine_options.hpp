#pragma once
// Small engine-wide choices kept in the settings document: the master/slave
// pairing, how AirPlay receivers start, their remembered names, and the
// render mode.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

enum class RedundancyRole : std::uint8_t { Standalone = 0, Master = 1, Slave = 2 };

std::string default_slave_engine_addr();        // "127.0.0.1:9000"
std::uint64_t default_redundancy_timeout_ms();  // 250

struct RedundancySettings {
    bool enabled = false;
    RedundancyRole role = RedundancyRole::Standalone;
    // "host:port"; values from clients go through check_slave_engine_addr.
    std::string slave_engine_addr = default_slave_engine_addr();
    std::uint64_t timeout_ms = default_redundancy_timeout_ms();
    bool operator==(const RedundancySettings&) const = default;
};

// The trimmed slave address when this engine relays (switched on, master,
// address not blank); none otherwise.
std::optional<std::string> relay_target(const RedundancySettings& redundancy);
// Each relay step waits at least 50 ms: shorter limits time out on a loaded
// network before the slave could answer at all. Limits too long for a timer
// to hold are cut to the longest it can.
std::uint64_t relay_step_timeout_ms(const RedundancySettings& redundancy);

// Every member is required when read; the initial values are those of the
// default settings document.
struct AirPlaySettings {
    std::string resolution = "1920x1080@30";  // width "x" height "@" rate, not parsed here
    bool enable_h265 = true;
    bool enable_hls = false;
    bool auto_start = true;
    bool operator==(const AirPlaySettings&) const = default;
};

// Receiver identifier → display name.
using AirPlayReceiverNames = std::map<std::string, std::string>;

// The receiver rename command enforces the same limit.
inline constexpr std::size_t kMaxAirPlayReceiverNameBytes = 63;

// Trims identifiers and names, drops blank ones and names over 63 bytes.
// When two identifiers trim to the same text, the one that sorts first
// before trimming keeps its name.
void sanitize_airplay_receiver_names(AirPlayReceiverNames& names);

enum class EngineRenderMode : std::uint8_t { Sdr = 0, Hdr = 1 };

std::string_view redundancy_role_name(RedundancyRole role);
std::string_view engine_render_mode_name(EngineRenderMode mode);

}  // namespace settings
