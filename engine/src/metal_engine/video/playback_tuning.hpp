#pragma once
// Pure pacing routines: the rate clamp, the paced frame interval, and the
// ProRes reverse tuning that adapts chunk size and stride to how fast this
// machine decodes. The ov_* routines keep a plain calling interface over a
// fixed-layout record (null records give the stated defaults); the
// playback_tuning wrappers sanitise their inputs first.
#include <cstdint>

namespace metal_engine::video {

struct OVProResReverseStateRaw {
    double megapixels = 0.0;
    double fps = 0.0;
    std::int32_t min_chunk = 0;
    std::int32_t max_chunk = 0;
    std::int32_t chunk_size = 0;
    std::int32_t stride = 0;
    std::int32_t prefetch_miss_count = 0;
    double avg_build_secs = 0.0;
    double avg_prepare_secs = 0.0;
};

double ov_clamp_rate(double rate);
double ov_paced_frame_interval(double frame_interval_secs, double rate);
OVProResReverseStateRaw* ov_prores_reverse_init(OVProResReverseStateRaw* state, double fps, double megapixels);
std::int32_t ov_prores_update_reverse_stride(OVProResReverseStateRaw* state, double speed);
void ov_prores_note_prefetch_miss(OVProResReverseStateRaw* state);
void ov_prores_note_prefetch_hit(OVProResReverseStateRaw* state);
void ov_prores_apply_forecast_growth(OVProResReverseStateRaw* state, double speed, double frame_interval_secs);
std::int32_t ov_prores_dynamic_prefetch_threshold(const OVProResReverseStateRaw* state, double display_interval_secs);
std::int32_t ov_prores_chunk_size(const OVProResReverseStateRaw* state);
void ov_prores_update_reverse_metrics(OVProResReverseStateRaw* state, double build_secs, double prepare_secs,
                                      double frame_interval_secs);
double ov_prores_reverse_anchor_tolerance(double frame_interval_secs);
double ov_prores_normalized_reverse_anchor(bool wrap, double anchor_secs, double end_secs, double threshold_secs);
std::int32_t ov_prores_reverse_warm_start_count(double fps);

std::uint32_t ov_dxv_target_chunk_count(std::uint32_t pixel_count, std::uint32_t override_count);
double ov_dxv_effective_reverse_step_seconds(double step_secs, double elapsed_secs);
bool ov_dxv_should_drop_frame_realtime(std::int32_t a, std::int32_t b, std::int32_t c, bool flag, double interval_secs,
                                       double late_secs, double elapsed_ms);

namespace playback_tuning {

double clamp_rate(double rate);
double paced_frame_interval(double frame_interval_secs, double rate);
double prores_reverse_anchor_tolerance(double frame_interval_secs);
std::int32_t prores_reverse_warm_start_count(double fps);
double prores_normalized_reverse_anchor(bool wrap, double anchor_secs, double end_secs, double threshold_secs);
std::uint32_t dxv_target_chunk_count(std::uint32_t pixel_count, std::uint32_t override_count);
double dxv_effective_reverse_step_seconds(double step_secs, double elapsed_secs);
bool dxv_should_drop_frame_realtime(std::int32_t a, std::int32_t b, std::int32_t c, bool flag, double interval_secs,
                                    double late_secs, double elapsed_ms);

}  // namespace playback_tuning

class ProResReverseTuningState {
public:
    ProResReverseTuningState(double fps, double megapixels);

    std::int32_t chunk_size() const { return ov_prores_chunk_size(&raw_); }
    std::int32_t update_reverse_stride(double speed) { return ov_prores_update_reverse_stride(&raw_, speed); }
    void note_prefetch_hit() { ov_prores_note_prefetch_hit(&raw_); }
    void note_prefetch_miss() { ov_prores_note_prefetch_miss(&raw_); }
    void apply_forecast_growth(double speed, double frame_interval_secs) {
        ov_prores_apply_forecast_growth(&raw_, speed, frame_interval_secs);
    }
    void update_reverse_metrics(double build_secs, double prepare_secs, double frame_interval_secs) {
        ov_prores_update_reverse_metrics(&raw_, build_secs, prepare_secs, frame_interval_secs);
    }
    std::int32_t dynamic_prefetch_threshold(double display_interval_secs) const {
        return ov_prores_dynamic_prefetch_threshold(&raw_, display_interval_secs);
    }
    const OVProResReverseStateRaw& raw() const { return raw_; }

private:
    OVProResReverseStateRaw raw_;
};

}  // namespace metal_engine::video
