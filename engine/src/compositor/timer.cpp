#include "compositor/timer.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <locale.h>
#include <time.h>

#include "common/numeric.hpp"
#include "common/text.hpp"

namespace compositor {
namespace {

using Timer = LayerSource::Timer;

// NaN counts as 0 along with negatives, so a damaged record still shows a time
// instead of spreading NaN into the text and colour.
float at_least_zero(float value) { return value > 0.0f ? value : 0.0f; }

std::string two_digits_at_least(std::int64_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 2) {
        digits.insert(0, 1, '0');
    }
    return digits;
}

bool is_mode(const Timer& timer, std::string_view mode) { return common::ascii_equals_ignore_case(timer.mode, mode); }

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Below 0 once a countdown has run past its end.
float remaining_seconds(const Timer& timer, std::int64_t now_unix_ms) {
    return at_least_zero(timer.duration_seconds) - timer_effective_elapsed_seconds(timer, now_unix_ms);
}

std::string countdown_text(const Timer& timer, std::int64_t now_unix_ms) {
    const float remaining = remaining_seconds(timer, now_unix_ms);
    if (remaining >= 0.0f) {
        return format_timer_duration(remaining, timer.show_hours, timer.show_seconds, timer.show_deciseconds);
    }
    const float shown = timer.allow_overtime ? -remaining : 0.0f;
    const std::string text =
        format_timer_duration(shown, timer.show_hours, timer.show_seconds, timer.show_deciseconds);
    return timer.allow_overtime ? "-" + text : text;
}

std::string clock_text(const Timer& timer, const std::tm& local_time) {
    const char* format = timer.clock_24h ? (timer.show_seconds ? "%H:%M:%S" : "%H:%M")
                                         : (timer.show_seconds ? "%I:%M:%S %p" : "%I:%M %p");
    // The process locale may be a user's one (set by a toolkit or a library),
    // where %p is translated or even empty; the clock always reads AM/PM.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    char buffer[64];
    const std::size_t length = c_locale != locale_t{}
                                   ? strftime_l(buffer, sizeof buffer, format, &local_time, c_locale)
                                   : std::strftime(buffer, sizeof buffer, format, &local_time);
    std::string text(buffer, length);
    if (!timer.clock_24h && text.starts_with('0')) {
        text.erase(0, 1);
    }
    return text;
}

}  // namespace

float timer_effective_elapsed_seconds(const Timer& timer, std::int64_t now_unix_ms) {
    const float elapsed = at_least_zero(timer.elapsed_seconds);
    if (!timer.running) {
        return elapsed;
    }
    const std::int64_t reference_unix_ms = timer.reference_unix_ms > 0 ? timer.reference_unix_ms : now_unix_ms;
    // Compared before subtracting: with a positive reference the difference
    // then cannot overflow, whatever clock value the caller passes.
    const std::int64_t since_reference_ms = now_unix_ms > reference_unix_ms ? now_unix_ms - reference_unix_ms : 0;
    return elapsed + static_cast<float>(since_reference_ms) / 1000.0f;
}

std::string format_timer_duration(float seconds, bool show_hours, bool show_seconds, bool show_deciseconds) {
    const float clamped = at_least_zero(seconds);
    // Saturating, because a float far beyond the 64-bit range (or infinity)
    // is undefined behaviour in a plain cast.
    const auto whole_seconds = common::saturating_cast<std::int64_t>(std::floor(clamped));
    // The product stays 32-bit like the record: 0.7 then shows .7, where the
    // exact value of the float 0.7 (0.69999998...) would give .6.
    const auto tenths = common::saturating_cast<std::int64_t>(std::floor(clamped * 10.0f)) % 10;
    const std::int64_t hours = whole_seconds / 3600;
    const std::int64_t minutes = whole_seconds % 3600 / 60;

    // Appended piece by piece: "x" + string trips a false -Wrestrict in g++ 12 at -O3.
    std::string text;
    if (show_hours || hours >= 1) {
        text += two_digits_at_least(hours);
        text += ':';
    }
    text += two_digits_at_least(minutes);
    if (show_seconds) {
        text += ':';
        text += two_digits_at_least(whole_seconds % 60);
        if (show_deciseconds) {
            text += '.';
            text += std::to_string(tenths);
        }
    }
    return text;
}

std::string timer_display_text(const Timer& timer, std::int64_t now_unix_ms, const std::tm& local_time) {
    std::string time_text;
    if (is_mode(timer, "clock")) {
        time_text = clock_text(timer, local_time);
    } else if (is_mode(timer, "countup")) {
        time_text = format_timer_duration(timer_effective_elapsed_seconds(timer, now_unix_ms), timer.show_hours,
                                          timer.show_seconds, timer.show_deciseconds);
    } else {
        time_text = countdown_text(timer, now_unix_ms);
    }
    return timer.prefix + time_text + timer.suffix;
}

Color timer_text_color(const Timer& timer, std::int64_t now_unix_ms) {
    // Only a true countdown warns: an unknown mode counts down but stays plain.
    if (!timer.warning_colors_enabled || !is_mode(timer, "countdown")) {
        return timer.text_color;
    }
    const float remaining = remaining_seconds(timer, now_unix_ms);
    const float warning_threshold = at_least_zero(timer.warning_threshold_seconds);
    // The smaller threshold, so swapped settings still end in the critical colour.
    const float critical_threshold = std::min(warning_threshold, at_least_zero(timer.critical_threshold_seconds));
    if (remaining <= critical_threshold) {
        return timer.critical_text_color;
    }
    if (remaining <= warning_threshold) {
        return timer.warning_text_color;
    }
    return timer.text_color;
}

std::string timer_identity_key(const Timer& timer, std::string_view layer_id) {
    if (timer.instance_id) {
        // Padding a client sent does not make another timer.
        const std::string_view instance = common::trim_unicode_whitespace(*timer.instance_id);
        if (!instance.empty()) {
            return "instance:" + std::string(instance);
        }
    }
    return "layer:" + std::string(layer_id);
}

bool apply_timer_action(Timer& timer, std::string_view action, std::int64_t now_unix_ms) {
    const std::string name = common::ascii_lowercase(common::trim_unicode_whitespace(action));
    // Start and stop fold the time run so far into elapsed_seconds and restart
    // the reference at now, so the shown time does not jump.
    if (is_one_of(name, {"start", "play"})) {
        timer.elapsed_seconds = timer_effective_elapsed_seconds(timer, now_unix_ms);
        timer.running = true;
        timer.reference_unix_ms = now_unix_ms;
    } else if (is_one_of(name, {"stop", "pause"})) {
        timer.elapsed_seconds = timer_effective_elapsed_seconds(timer, now_unix_ms);
        timer.running = false;
        timer.reference_unix_ms = now_unix_ms;
    } else if (name == "reset") {
        timer.elapsed_seconds = 0.0f;
        timer.running = false;
        timer.reference_unix_ms = now_unix_ms;
    } else if (is_one_of(name, {"plus_minute", "add_minute", "plus_1m", "+1m"})) {
        timer.duration_seconds = at_least_zero(timer.duration_seconds + 60.0f);
    } else if (is_one_of(name, {"minus_minute", "sub_minute", "minus_1m", "-1m"})) {
        timer.duration_seconds = at_least_zero(timer.duration_seconds - 60.0f);
    } else {
        return false;
    }
    return true;
}

std::tm local_time_of(std::int64_t unix_ms) {
    // Floor division, so an instant just before 1970 lands in 1969's last second.
    const auto unix_seconds = static_cast<std::time_t>(unix_ms / 1000 - (unix_ms % 1000 < 0 ? 1 : 0));
    std::tm local_time{};
    localtime_r(&unix_seconds, &local_time);
    return local_time;
}

}  // namespace compositor
