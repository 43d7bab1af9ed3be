#pragma once
// The defaults of layer source members that documents may leave out. They
// are functions, not constants, because every reader and default constructor
// takes a fresh value from them.
#include <array>
#include <cstdint>
#include <string>

namespace compositor {

// [r, g, b, a], each 0..1, alpha last.
using Color = std::array<float, 4>;

inline bool default_true() { return true; }
inline float default_fade_duration() { return 1.0f; }
inline std::string default_text_vertical_alignment() { return "center"; }

inline std::string default_timer_mode() { return "countdown"; }
inline std::string default_timer_font_family() { return "Helvetica"; }
inline float default_timer_font_size() { return 120.0f; }
inline std::string default_timer_font_weight() { return "bold"; }
inline Color default_timer_text_color() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
inline bool default_timer_clock_24h() { return true; }
inline float default_timer_warning_threshold_seconds() { return 60.0f; }
inline float default_timer_critical_threshold_seconds() { return 10.0f; }
inline Color default_timer_warning_text_color() { return {1.0f, 0.78f, 0.24f, 1.0f}; }
inline Color default_timer_critical_text_color() { return {1.0f, 0.23f, 0.23f, 1.0f}; }
inline Color default_timer_background_color() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
inline std::string default_timer_alignment() { return "center"; }
inline std::string default_timer_vertical_alignment() { return "center"; }
inline float default_timer_line_spacing() { return 1.0f; }
inline float default_timer_padding() { return 24.0f; }

inline std::string default_screen_source_bus() { return "pgm"; }
inline bool default_pixelhue_take_on_switcher_take() { return true; }

inline std::string default_shape_kind() { return "rounded_rect"; }
inline Color default_shape_fill_color() { return {0.1f, 0.45f, 1.0f, 1.0f}; }
inline Color default_shape_stroke_color() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
inline float default_shape_stroke_width() { return 0.0f; }
inline float default_shape_corner_radius() { return 0.12f; }
inline std::uint32_t default_shape_sides() { return 6; }
inline float default_shape_size() { return 0.88f; }
inline float default_shape_zero() { return 0.0f; }

}  // namespace compositor
