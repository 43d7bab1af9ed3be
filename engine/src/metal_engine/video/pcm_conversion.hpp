#pragma once
// Decoded PCM in the layouts the readers deliver becomes interleaved 32-bit
// float stereo, the form the audio pipeline takes; plus the short linear
// fades that keep restarts and stops free of clicks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/av/audio_reader.hpp"

namespace metal_engine::video {

struct ConvertedPcm {
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    std::vector<float> samples;
};

// 32-bit float unchanged, 16-bit ÷ 32768, 32-bit integer ÷ 2^31; a trailing
// partial frame is dropped. Nothing for an empty block or 0 channels.
std::optional<ConvertedPcm> sample_buffer_to_f32(const platform::av::AudioBlock& block);

// Channel count 2 (or 0 with no samples): mono is doubled, more channels
// keep their first two, stereo passes unchanged.
std::pair<std::uint32_t, std::vector<float>> normalize_to_stereo(std::uint32_t channels, std::vector<float> samples);

void apply_edge_fade_in(std::vector<float>& samples, std::uint32_t channels, std::size_t& remaining_frames);
std::vector<float> build_edge_fade_out_tail(std::pair<float, float> last_stereo_frame, std::size_t frames);
void update_last_stereo_frame(const std::vector<float>& samples, std::uint32_t channels,
                              std::pair<float, float>& last_stereo_frame);

}  // namespace metal_engine::video
