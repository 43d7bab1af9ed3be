#include "settings/engine_options.hpp"

#include <algorithm>
#include <chrono>

#include "common/text.hpp"

namespace settings {

std::string default_slave_engine_addr() { return "127.0.0.1:9000"; }

std::uint64_t default_redundancy_timeout_ms() { return 250; }

std::optional<std::string> relay_target(const RedundancySettings& redundancy) {
    if (!redundancy.enabled || redundancy.role != RedundancyRole::Master) return std::nullopt;
    std::string_view address = common::trim_unicode_whitespace(redundancy.slave_engine_addr);
    if (address.empty()) return std::nullopt;
    return std::string(address);
}

std::uint64_t relay_step_timeout_ms(const RedundancySettings& redundancy) {
    // Timers count in nanoseconds: a stored limit beyond what that signed
    // 64-bit count can hold (about 292 years) would wrap to a negative wait
    // and time out at once, so it is held at the largest one that fits.
    constexpr auto kLongestMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds::max());
    return std::clamp<std::uint64_t>(redundancy.timeout_ms, 50, static_cast<std::uint64_t>(kLongestMs.count()));
}

void sanitize_airplay_receiver_names(AirPlayReceiverNames& names) {
    AirPlayReceiverNames taken = std::exchange(names, {});
    // The map is walked in key order, so the survivor of two keys that trim
    // alike is always the same one, whatever order the file listed them in.
    for (const auto& [raw_id, raw_name] : taken) {
        std::string_view id = common::trim_unicode_whitespace(raw_id);
        std::string_view name = common::trim_unicode_whitespace(raw_name);
        // A long name is dropped rather than cut: a cut could end inside a
        // UTF-8 sequence or leave a name the user never chose.
        if (id.empty() || name.empty() || name.size() > kMaxAirPlayReceiverNameBytes) continue;
        names.try_emplace(std::string(id), std::string(name));
    }
}

}  // namespace settings
