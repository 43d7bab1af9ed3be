#include "settings/output_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/numeric.hpp"
#include "common/text.hpp"

namespace settings {
namespace {

std::string normalized(const std::optional<std::string>& option) {
    return option ? common::ascii_lowercase(common::trim_unicode_whitespace(*option)) : std::string();
}

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> names) {
    return std::ranges::find(names, value) != names.end();
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

RecordCodec record_codec(const OutputConfig& output) {
    const std::string codec = normalized(output.record_codec);
    if (is_one_of(codec, {"mov-h265", "h265", "hevc"})) return RecordCodec::H265;
    if (is_one_of(codec, {"mov-prores422", "prores422", "prores_422"})) return RecordCodec::ProRes422;
    if (is_one_of(codec, {"mov-prores444", "prores444", "prores_444", "prores4444"})) return RecordCodec::ProRes444;
    return RecordCodec::H264;
}

std::string_view record_codec_name(RecordCodec codec) {
    static constexpr std::array<std::string_view, 4> kNames{"mov-h264", "mov-h265", "mov-prores422",
                                                            "mov-prores444"};
    return kNames[static_cast<std::size_t>(codec)];
}

std::uint32_t record_bitrate(const OutputConfig& output) {
    return std::max<std::uint32_t>(output.record_bitrate.value_or(12'000'000), 500'000);
}

std::uint32_t record_fps(const OutputConfig& output, double target_fps) {
    const std::uint32_t given = output.record_fps.value_or(0);
    if (given != 0) return std::min<std::uint32_t>(given, 240);
    // Saturating: a frame rate that is not finite must not become an
    // undefined float-to-integer conversion; it ends up held to 1..240.
    const auto rounded = common::saturating_cast<std::int64_t>(std::round(target_fps));
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(rounded, 1, 240));
}

SatelliteCodec satellite_codec(const OutputConfig& output) {
    const std::string codec = normalized(output.satellite_codec);
    if (is_one_of(codec, {"h265", "hevc", "hx", "lx"})) return SatelliteCodec::Hevc;
    if (is_one_of(codec, {"prores", "prores422", "apcn"})) return SatelliteCodec::ProRes422;
    return SatelliteCodec::Auto;
}

SatelliteQuality satellite_quality(const OutputConfig& output) {
    const std::string quality = normalized(output.satellite_quality);
    if (is_one_of(quality, {"lx", "low"})) return SatelliteQuality::Low;
    if (is_one_of(quality, {"hx", "high", "quality"})) return SatelliteQuality::High;
    return SatelliteQuality::Balanced;
}

double satellite_bitrate_scale(SatelliteQuality quality) {
    switch (quality) {
        case SatelliteQuality::Low: return 0.68;
        case SatelliteQuality::High: return 1.32;
        case SatelliteQuality::Balanced: break;
    }
    return 1.0;
}

DisplayLinkStreams display_link_streams(const OutputConfig& output) {
    DisplayLinkStreams streams;
    const bool lx_asked = output.display_link_lx_enabled.value_or(true);
    streams.hx = output.display_link_hx_enabled.value_or(false);
    streams.lx = lx_asked || !streams.hx;
    streams.lx_10bit = output.display_link_lx_10bit.value_or(false);
    streams.hx_high_quality = is_one_of(normalized(output.display_link_hx_quality), {"medium", "med", "hq"});
    return streams;
}

std::string display_link_name(const OutputConfig& output) {
    const std::string_view name =
        output.friendly_name ? common::trim_unicode_whitespace(*output.friendly_name) : std::string_view();
    return name.empty() ? "Orvane" : std::string(name);
}

bool ndi_mode_requests_hx(const OutputConfig& output) {
    if (!output.ndi_mode) return false;
    const std::string mode = common::ascii_lowercase(*output.ndi_mode);
    return is_one_of(mode, {"hx", "hx2", "hx3"});
}

std::string recording_name_stem(const OutputConfig& output) {
    // "Not empty" is judged before trimming: a blank friendly name still wins
    // over the id and then leaves nothing, giving the fallback.
    const std::string& chosen = output.friendly_name && !output.friendly_name->empty() ? *output.friendly_name : output.id;
    std::string stem;
    for (char c : common::trim_unicode_whitespace(chosen)) {
        const char kept = is_name_character(c) ? c : '_';
        if (kept == '_' && !stem.empty() && stem.back() == '_') continue;
        stem.push_back(kept);
    }
    const std::size_t first = stem.find_first_not_of('_');
    if (first == std::string::npos) return "record_output";
    const std::size_t last = stem.find_last_not_of('_');
    return stem.substr(first, last - first + 1);
}

std::filesystem::path default_recordings_folder(const std::filesystem::path& home) {
    return home / "Documents" / "orvane" / "records";
}

std::filesystem::path numbered_alternative(const std::filesystem::path& file, unsigned number) {
    std::filesystem::path name = file.stem();
    name += "_";
    name += std::to_string(number);
    name += file.extension();
    return file.parent_path() / name;
}

}  // namespace settings
