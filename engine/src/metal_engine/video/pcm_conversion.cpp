#include "metal_engine/video/pcm_conversion.hpp"

#include <algorithm>
#include <cstring>

namespace metal_engine::video {

std::optional<ConvertedPcm> sample_buffer_to_f32(const platform::av::AudioBlock& block) {
    using platform::av::SampleKind;
    if (block.channels == 0 || block.bytes.empty()) return std::nullopt;
    const std::size_t bytes_per_sample = platform::av::bytes_per_sample(block.kind);
    std::size_t count = block.bytes.size() / bytes_per_sample;
    if (count < block.channels) return std::nullopt;
    count -= count % block.channels;
    ConvertedPcm converted{std::max<std::uint32_t>(block.sample_rate, 1), block.channels, std::vector<float>(count)};
    const std::uint8_t* data = block.bytes.data();
    for (std::size_t index = 0; index < count; ++index) {
        switch (block.kind) {
            case SampleKind::Float32: {
                float value;
                std::memcpy(&value, data + index * 4, 4);
                converted.samples[index] = value;
                break;
            }
            case SampleKind::Int16: {
                std::int16_t value;
                std::memcpy(&value, data + index * 2, 2);
                converted.samples[index] = static_cast<float>(value) / 32768.0f;
                break;
            }
            case SampleKind::Int32: {
                std::int32_t value;
                std::memcpy(&value, data + index * 4, 4);
                converted.samples[index] = static_cast<float>(static_cast<double>(value) / 2147483648.0);
                break;
            }
        }
    }
    return converted;
}

std::pair<std::uint32_t, std::vector<float>> normalize_to_stereo(std::uint32_t channels, std::vector<float> samples) {
    if (channels == 0 || samples.empty()) return {0, {}};
    if (channels == 2) return {2, std::move(samples)};
    const std::size_t frames = samples.size() / channels;
    if (frames == 0) return {0, {}};
    std::vector<float> stereo(frames * 2);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float left = samples[frame * channels];
        const float right = channels == 1 ? left : samples[frame * channels + 1];
        stereo[frame * 2] = left;
        stereo[frame * 2 + 1] = right;
    }
    return {2, std::move(stereo)};
}

void apply_edge_fade_in(std::vector<float>& samples, std::uint32_t channels, std::size_t& remaining_frames) {
    if (channels == 0 || remaining_frames == 0 || samples.empty()) return;
    const std::size_t frames = samples.size() / channels;
    if (frames == 0) return;
    const std::size_t count = std::min(frames, remaining_frames);
    const float denominator = static_cast<float>(std::max<std::size_t>(remaining_frames, 1));
    for (std::size_t frame = 0; frame < count; ++frame) {
        const float gain = std::clamp(static_cast<float>(frame + 1) / denominator, 0.0f, 1.0f);
        for (std::uint32_t channel = 0; channel < channels; ++channel) samples[frame * channels + channel] *= gain;
    }
    remaining_frames -= count;
}

std::vector<float> build_edge_fade_out_tail(std::pair<float, float> last, std::size_t frames) {
    std::vector<float> tail;
    if (frames == 0) return tail;
    tail.reserve(frames * 2);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float gain = std::clamp(static_cast<float>(frame + 1) / static_cast<float>(frames), 0.0f, 1.0f);
        tail.push_back(last.first * (1.0f - gain));
        tail.push_back(last.second * (1.0f - gain));
    }
    return tail;
}

void update_last_stereo_frame(const std::vector<float>& samples, std::uint32_t channels, std::pair<float, float>& last) {
    if (channels == 0 || samples.size() < channels) return;
    const std::size_t base = samples.size() - channels;
    last = channels > 1 ? std::make_pair(samples[base], samples[base + 1]) : std::make_pair(samples[base], samples[base]);
}

}  // namespace metal_engine::video
