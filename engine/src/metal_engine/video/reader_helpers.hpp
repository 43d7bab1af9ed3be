#pragma once
// Small helpers the clip's readers share.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace metal_engine::video {

// "unknown", "reading", "completed", "failed", "cancelled"; "invalid" for anything else.
std::string_view reader_status_name(std::int64_t status);
// A path a reader may open: not blank, no NUL byte, names something that exists.
bool reader_path_usable(const std::filesystem::path& path);
// round(seconds × timescale) half away from zero, clamped to 64 bits; non-finite seconds count as 0.
std::int64_t media_time_value(std::int32_t timescale, double seconds);
// A number with a fixed count of decimals, as the log lines print times.
std::string fixed_decimals(double value, int decimals);

}  // namespace metal_engine::video
