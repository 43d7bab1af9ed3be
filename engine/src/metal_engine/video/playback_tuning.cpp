#include "metal_engine/video/playback_tuning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace metal_engine::video {

namespace {

std::int32_t ceil_i32(double value) {
    const double rounded = std::ceil(value);
    if (!(rounded > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (rounded >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

bool is_high_class(const OVProResReverseStateRaw& state) { return state.megapixels >= 30.0 && state.fps >= 55.0; }

// max and min of floats ignore a NaN operand.
double fmax_ignore_nan(double a, double b) { return std::fmax(a, b); }

std::int32_t clamp_chunk(const OVProResReverseStateRaw& state, std::int32_t size) {
    return std::clamp(size, state.min_chunk, std::max(state.min_chunk, state.max_chunk));
}

}  // namespace

double ov_clamp_rate(double rate) {
    if (std::isnan(rate) || rate <= 0.0) return 0.25;
    return std::clamp(rate, 0.25, 2.0);
}

double ov_paced_frame_interval(double frame_interval_secs, double rate) { return frame_interval_secs / ov_clamp_rate(rate); }

OVProResReverseStateRaw* ov_prores_reverse_init(OVProResReverseStateRaw* state, double fps, double megapixels) {
    if (state == nullptr) return nullptr;
    if (!(fps > 0.0)) fps = 30.0;
    state->megapixels = megapixels;
    state->fps = fps;
    if (megapixels >= 30.0) {
        state->min_chunk = 12;
        state->max_chunk = 32;
        state->chunk_size = fps >= 55.0 ? 28 : fps >= 40.0 ? 22 : 18;
    } else if (megapixels >= 8.0) {
        state->min_chunk = 14;
        state->max_chunk = 36;
        state->chunk_size = fps >= 55.0 ? 26 : 24;
    } else {
        state->min_chunk = 16;
        state->max_chunk = 52;
        state->chunk_size = fps >= 55.0 ? 28 : 24;
    }
    state->stride = 1;
    state->prefetch_miss_count = 0;
    state->avg_build_secs = state->chunk_size / fps * 0.7;
    state->avg_prepare_secs = 2.0 / fps;
    return state;
}

std::int32_t ov_prores_update_reverse_stride(OVProResReverseStateRaw* state, double speed) {
    if (state == nullptr) return 1;
    if (!is_high_class(*state)) {
        state->stride = 1;
        return 1;
    }
    const double throughput =
        std::max(state->chunk_size, 1) / fmax_ignore_nan(state->avg_build_secs + state->avg_prepare_secs, 0.001);
    const double required = state->fps * speed;
    std::int32_t stride = ceil_i32(required / fmax_ignore_nan(throughput * 0.94, 1.0));
    if (speed <= 1.05 && required / fmax_ignore_nan(throughput, 1.0) < 1.2 && state->prefetch_miss_count <= 0) {
        stride = 1;
    }
    if (speed >= 1.4) stride = std::max(stride, 2);
    if (speed >= 1.8) stride = std::max(stride, 3);
    if (state->prefetch_miss_count > 0) stride += 1;
    stride = std::clamp(stride, 1, 4);
    const std::int32_t previous = state->stride;
    if (stride < previous) {
        if (state->prefetch_miss_count > 0) {
            stride = previous;
        } else {
            const double k = speed <= 1.05 ? 1.08 : 1.12;
            stride = previous > 1 && throughput >= k * required / (previous - 1) ? previous - 1 : previous;
        }
    }
    state->stride = stride;
    return stride;
}

void ov_prores_note_prefetch_miss(OVProResReverseStateRaw* state) {
    if (state != nullptr && state->prefetch_miss_count <= 999999) state->prefetch_miss_count += 1;
}

void ov_prores_note_prefetch_hit(OVProResReverseStateRaw* state) {
    if (state != nullptr) state->prefetch_miss_count = 0;
}

void ov_prores_apply_forecast_growth(OVProResReverseStateRaw* state, double speed, double frame_interval_secs) {
    if (state == nullptr) return;
    const double step = fmax_ignore_nan(
        frame_interval_secs / ov_clamp_rate(speed) * std::min(std::max(state->stride, 1), 4), 1.0 / 240.0);
    const double margin = is_high_class(*state) ? 8.0 : 2.0;
    const std::int32_t needed = ceil_i32((state->avg_build_secs + state->avg_prepare_secs + step * margin) / step);
    if (needed >= state->chunk_size - 1) {
        state->chunk_size = clamp_chunk(*state, std::max(state->chunk_size + 2, needed + 1));
    }
}

std::int32_t ov_prores_dynamic_prefetch_threshold(const OVProResReverseStateRaw* state, double display_interval_secs) {
    if (state == nullptr) return 4;
    const double step = fmax_ignore_nan(display_interval_secs, 1.0 / 240.0);
    const double margin = is_high_class(*state) ? 6.0 : 2.0;
    const std::int32_t needed =
        std::max(ceil_i32((state->avg_build_secs + state->avg_prepare_secs + step * margin) / step), 4);
    const std::int32_t cap = std::max(state->chunk_size, 6) - 2;
    return std::min(needed, cap);
}

std::int32_t ov_prores_chunk_size(const OVProResReverseStateRaw* state) {
    return state == nullptr ? 24 : std::max(state->chunk_size, 2);
}

void ov_prores_update_reverse_metrics(OVProResReverseStateRaw* state, double build_secs, double prepare_secs,
                                      double frame_interval_secs) {
    if (state == nullptr) return;
    build_secs = fmax_ignore_nan(build_secs, 0.0005);
    prepare_secs = fmax_ignore_nan(prepare_secs, 0.0002);
    state->avg_build_secs = 0.3 * build_secs + 0.7 * state->avg_build_secs;
    state->avg_prepare_secs = 0.3 * prepare_secs + 0.7 * state->avg_prepare_secs;
    const double step = fmax_ignore_nan(frame_interval_secs, 1.0 / 240.0);
    const std::int32_t needed = ceil_i32((state->avg_build_secs + state->avg_prepare_secs + 2.0 * step) / step);
    const std::int32_t current = state->chunk_size;
    std::int32_t size = current;
    if (needed >= current - 1) {
        size = clamp_chunk(*state, std::max(current + 2, needed + 1));
    } else if (needed < current / 3) {
        size = clamp_chunk(*state, current - 1);
    }
    if (state->prefetch_miss_count >= 1) {
        size = clamp_chunk(*state, std::max(size, current + (state->prefetch_miss_count > 2 ? 4 : 2)));
    }
    state->chunk_size = size;
}

double ov_prores_reverse_anchor_tolerance(double frame_interval_secs) {
    return fmax_ignore_nan(frame_interval_secs * 0.5, 1.0 / 240.0);
}

double ov_prores_normalized_reverse_anchor(bool wrap, double anchor_secs, double end_secs, double threshold_secs) {
    const double anchor = fmax_ignore_nan(anchor_secs, 0.0);
    const double end = fmax_ignore_nan(end_secs, 0.0);
    return wrap && !(anchor > threshold_secs) ? end : anchor;
}

std::int32_t ov_prores_reverse_warm_start_count(double fps) {
    return std::clamp(static_cast<std::int32_t>(std::floor(fps * 1.2 + 0.5)), 10, 96);
}

std::uint32_t ov_dxv_target_chunk_count(std::uint32_t pixel_count, std::uint32_t override_count) {
    if (override_count != 0) return std::min<std::uint32_t>(override_count, 512);
    if (pixel_count >= 4147200) return 32;
    if (pixel_count >= 1036800) return 16;
    if (pixel_count >= 460800) return 12;
    if (pixel_count >= 230400) return 8;
    return 4;
}

double ov_dxv_effective_reverse_step_seconds(double step_secs, double elapsed_secs) {
    const double step = std::max(step_secs, 0.0001);
    const double elapsed = std::max(elapsed_secs, 0.0);
    const double k = std::min(std::trunc(elapsed / step), 6.0);
    return step * (k + 1.0);
}

bool ov_dxv_should_drop_frame_realtime(std::int32_t a, std::int32_t b, std::int32_t c, bool flag, double interval_secs,
                                       double late_secs, double elapsed_ms) {
    if (a > 1) return false;
    const std::int32_t c_prime = std::max(c, 1);
    if (flag) return interval_secs * 0.75 < late_secs && b >= c_prime;
    if (-0.2 * interval_secs < late_secs && b >= c_prime) return true;
    return -0.1 * interval_secs < late_secs && std::max(interval_secs * 1000.0, 1.0) * 0.9 * 1.1 < elapsed_ms && b > 0;
}

namespace playback_tuning {

namespace {
double sane_interval(double interval) { return std::isfinite(interval) && interval > 0.0 ? interval : 1.0 / 60.0; }
}  // namespace

double clamp_rate(double rate) { return ov_clamp_rate(std::isfinite(rate) ? rate : 1.0); }

double paced_frame_interval(double frame_interval_secs, double rate) {
    return ov_paced_frame_interval(sane_interval(frame_interval_secs), rate);
}

double prores_reverse_anchor_tolerance(double frame_interval_secs) {
    return ov_prores_reverse_anchor_tolerance(sane_interval(frame_interval_secs));
}

std::int32_t prores_reverse_warm_start_count(double fps) {
    return ov_prores_reverse_warm_start_count(std::isfinite(fps) && fps > 0.0 ? fps : 30.0);
}

double prores_normalized_reverse_anchor(bool wrap, double anchor_secs, double end_secs, double threshold_secs) {
    const auto non_negative = [](double value) { return std::isfinite(value) && value >= 0.0 ? value : 0.0; };
    return ov_prores_normalized_reverse_anchor(wrap, std::isfinite(anchor_secs) ? anchor_secs : 0.0,
                                               non_negative(end_secs), non_negative(threshold_secs));
}

std::uint32_t dxv_target_chunk_count(std::uint32_t pixel_count, std::uint32_t override_count) {
    return ov_dxv_target_chunk_count(pixel_count, override_count);
}

double dxv_effective_reverse_step_seconds(double step_secs, double elapsed_secs) {
    return ov_dxv_effective_reverse_step_seconds(sane_interval(step_secs), std::isfinite(elapsed_secs) ? elapsed_secs : 0.0);
}

bool dxv_should_drop_frame_realtime(std::int32_t a, std::int32_t b, std::int32_t c, bool flag, double interval_secs,
                                    double late_secs, double elapsed_ms) {
    const double late = std::isfinite(late_secs) ? late_secs : 0.0;
    const double elapsed = std::isfinite(elapsed_ms) && elapsed_ms >= 0.0 ? elapsed_ms : 0.0;
    return ov_dxv_should_drop_frame_realtime(a, b, c, flag, sane_interval(interval_secs), late, elapsed);
}

}  // namespace playback_tuning

ProResReverseTuningState::ProResReverseTuningState(double fps, double megapixels) {
    if (!(std::isfinite(fps) && fps > 0.0)) fps = 30.0;
    if (!(std::isfinite(megapixels) && megapixels >= 0.0)) megapixels = 2.0;
    ov_prores_reverse_init(&raw_, fps, megapixels);
}

}  // namespace metal_engine::video
