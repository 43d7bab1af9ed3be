#pragma once
// AirPlay receiver command records.
// Member order is the order of the positional form. Only the three commands
// that answer with data carry "message_id" in their record; for the others
// the key is unknown and skipped (the server reads it from the text itself).
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/protocol/command.hpp"

namespace ipc {

// The six commands of the removed RTP, SHM and STDOUT receivers are still
// read in full, so that a client sending one learns of the native
// replacement rather than of a reading error; their members are not used.

struct AirPlayStart {
    std::string airplay_id{};
    std::uint16_t rtp_port{};
    std::optional<std::string> resolution{};
    std::optional<bool> enable_h265{};
    bool operator==(const AirPlayStart&) const = default;
};

struct AirPlayStop {
    std::string airplay_id{};
    bool operator==(const AirPlayStop&) const = default;
};

struct AirPlayStartShm {
    std::string airplay_id{};
    std::string shm_path{};
    std::uint16_t audio_port{};
    std::optional<bool> enable_h265{};
    bool operator==(const AirPlayStartShm&) const = default;
};

struct AirPlayStopShm {
    std::string airplay_id{};
    bool operator==(const AirPlayStopShm&) const = default;
};

struct AirPlayStartStdout {
    std::string airplay_id{};
    std::string name{};
    std::optional<std::string> resolution{};
    std::optional<std::uint16_t> base_port{};
    std::optional<bool> enable_h265{};
    std::optional<std::string> mac_address{};
    std::optional<std::string> uxplay_path{};
    bool operator==(const AirPlayStartStdout&) const = default;
};

struct AirPlayStopStdout {
    std::string airplay_id{};
    bool operator==(const AirPlayStopStdout&) const = default;
};

// Options left none are filled by the executing side (port 7000, H.265 on,
// HLS off), not here.
struct AirPlayStartNative {
    std::string airplay_id{};
    std::string name{};
    std::optional<std::string> resolution{};  // "1920x1080@60"
    std::optional<std::uint16_t> base_port{};
    std::optional<bool> enable_h265{};
    std::optional<bool> enable_hls{};
    std::optional<std::string> mac_address{};
    bool operator==(const AirPlayStartNative&) const = default;
};

struct AirPlayStopNative {
    std::string airplay_id{};
    bool operator==(const AirPlayStopNative&) const = default;
};

struct AirPlayRename {
    std::string airplay_id{};
    std::string name{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const AirPlayRename&) const = default;
};

struct AirPlayGetResolution {
    std::string airplay_id{};
    std::optional<std::uint32_t> message_id{};
    bool operator==(const AirPlayGetResolution&) const = default;
};

struct AirPlayList {
    std::optional<std::uint32_t> message_id{};
    bool operator==(const AirPlayList&) const = default;
};

}  // namespace ipc
