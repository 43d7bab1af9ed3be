#pragma once
// Annex-B byte streams: walking their NAL units, picking out the parameter
// sets, rewriting length-prefixed samples, and the WebCodecs codec string a
// browser needs to configure its H.264 decoder.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::codec {

// The NAL units of an Annex-B stream, without their start codes (three- or
// four-byte), in order. Bytes before the first start code are skipped.
std::vector<std::span<const std::uint8_t>> annexb_nal_units(std::span<const std::uint8_t> stream);

inline int h264_nal_type(std::span<const std::uint8_t> unit) { return unit.empty() ? -1 : unit[0] & 0x1F; }
inline int hevc_nal_type(std::span<const std::uint8_t> unit) { return unit.empty() ? -1 : (unit[0] >> 1) & 0x3F; }

// The parameter sets one key frame carries; a slot stays empty when absent.
struct ParameterSets {
    std::optional<std::vector<std::uint8_t>> vps;  // HEVC only
    std::optional<std::vector<std::uint8_t>> sps;
    std::optional<std::vector<std::uint8_t>> pps;
};
ParameterSets h264_parameter_sets(std::span<const std::uint8_t> annexb);
ParameterSets hevc_parameter_sets(std::span<const std::uint8_t> annexb);

// Length-prefixed (four-byte big-endian) units to start-code units, with the
// given parameter sets first on a key frame. A last unit whose length claims
// more bytes than remain is dropped with everything after it.
std::vector<std::uint8_t> convert_avcc_to_annexb(std::span<const std::uint8_t> sample, bool keyframe,
                                                 const ParameterSets& parameter_sets);

// "avc1.PPCCLL" from an SPS NAL unit (header byte first): profile, constraint
// flags and level in upper-case hex. None when the unit is not an SPS or too short.
std::optional<std::string> webcodecs_codec_string_from_sps(std::span<const std::uint8_t> sps);

}  // namespace platform::codec
