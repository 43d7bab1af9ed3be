#include "metal_engine/video/reader_helpers.hpp"

#include <cmath>
#include <string>

#include "common/concat.hpp"
#include "common/numeric.hpp"
#include "common/text.hpp"

namespace metal_engine::video {

std::string_view reader_status_name(std::int64_t status) {
    switch (status) {
        case 0: return "unknown";
        case 1: return "reading";
        case 2: return "completed";
        case 3: return "failed";
        case 4: return "cancelled";
        default: return "invalid";
    }
}

bool reader_path_usable(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (common::trim_unicode_whitespace(text).empty() || text.find('\0') != std::string::npos) return false;
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::int64_t media_time_value(std::int32_t timescale, double seconds) {
    const double s = std::isfinite(seconds) ? seconds : 0.0;
    return common::saturating_cast<std::int64_t>(std::round(s * timescale));
}

std::string fixed_decimals(double value, int decimals) { return common::concat(common::Fixed{value, decimals}); }

}  // namespace metal_engine::video
