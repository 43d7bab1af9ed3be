#pragma once
// What the options of an output record mean, decided once so that every
// output, request handler and report reads a value the same way. Unknown
// spellings never fail: each falls back as its function says.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings/output_config.hpp"

namespace settings {

enum class RecordCodec : std::uint8_t { H264, H265, ProRes422, ProRes444 };
RecordCodec record_codec(const OutputConfig& output);
// "mov-h264", "mov-h265", "mov-prores422", "mov-prores444": what clients send
// and the recording reports.
std::string_view record_codec_name(RecordCodec codec);

// Bits per second: 12 000 000 when absent, never below 500 000.
std::uint32_t record_bitrate(const OutputConfig& output);
// Absent or 0 follows the output's frame rate (rounded, 1..240); above 240 is 240.
std::uint32_t record_fps(const OutputConfig& output, double target_fps);

enum class SatelliteCodec : std::uint8_t { Auto, Hevc, ProRes422 };
SatelliteCodec satellite_codec(const OutputConfig& output);

enum class SatelliteQuality : std::uint8_t { Low, Balanced, High };
SatelliteQuality satellite_quality(const OutputConfig& output);
// Factor applied to the HEVC bit rate: 0.68, 1.0 or 1.32.
double satellite_bitrate_scale(SatelliteQuality quality);

// The display-link output always offers at least one stream.
struct DisplayLinkStreams {
    bool lx = true;           // HEVC
    bool lx_10bit = false;    // "ORVANE LX-10bit" rather than "ORVANE LX"
    bool hx = false;          // ProRes
    bool hx_high_quality = false;  // ProRes 422 LT ("ORVANE HX HQ") rather than Proxy ("ORVANE HX")
    bool operator==(const DisplayLinkStreams&) const = default;
};
DisplayLinkStreams display_link_streams(const OutputConfig& output);
// The name the display-link streams are advertised under ("Orvane" when blank).
std::string display_link_name(const OutputConfig& output);

// "hx", "hx2" or "hx3" in any case: asked for, though only full bandwidth is sent.
bool ndi_mode_requests_hx(const OutputConfig& output);

// The part of a recording's file name taken from the output's name: ASCII
// letters, digits, "-" and "_" only, never empty, so that a client-chosen
// name cannot add folders or hidden files.
std::string recording_name_stem(const OutputConfig& output);

// "<home>/Documents/orvane/records": where recordings go without a record_path.
std::filesystem::path default_recordings_folder(const std::filesystem::path& home);

// The n-th alternative (n ≥ 2) for a recording file that already exists:
// "show.mov" → "show_2.mov", in the same folder.
std::filesystem::path numbered_alternative(const std::filesystem::path& file, unsigned number);

}  // namespace settings
