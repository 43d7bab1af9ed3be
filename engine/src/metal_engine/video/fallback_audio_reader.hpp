#pragma once
// Decodes a clip's sound on its decoder thread from a chosen position and
// hands it on in small, time-boxed pumps: to the clip's local sink and to the
// audio pipeline, as interleaved float stereo with short fades at the edges.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/audio/pipeline_port.hpp"
#include "platform/av/audio_reader.hpp"

namespace metal_engine::video {

class LocalManualAudioOutput;

class FallbackAssetAudioReader {
public:
    // Nothing when the clip has no sound or no reader can be started (logged).
    static std::unique_ptr<FallbackAssetAudioReader> create(const std::filesystem::path& path, double start_secs,
                                                            double duration_secs);

    // Samples handed on by this call's buffers; 0 when nothing was read.
    std::size_t pump_until(std::uint64_t target, LocalManualAudioOutput* local_sink, bool muted, float volume,
                           bool recording, std::optional<std::string> source_id,
                           platform::audio::AudioPipelinePort& pipeline);
    bool restart_from(double start_secs, double duration_secs);
    std::int64_t status() const;

    // Interleaved samples handed on since the last start, counted from the
    // clip's start.
    std::uint64_t position() const { return position_; }
    // Counts samples as handed on without reading them: sound that nobody
    // hears is skipped, so it resumes at the clock.
    void skip_to(std::uint64_t samples) { position_ = samples; }
    std::uint32_t sample_rate() const { return sample_rate_; }
    std::uint32_t channels() const { return channels_; }

private:
    FallbackAssetAudioReader() = default;
    struct Window {
        double start = 0.0;
        double length = 0.0;
        double total = 0.0;
    };
    static Window time_window(double start_secs, double duration_secs, double file_duration_secs);
    bool build_reader_graph(double start_secs, double duration_secs);

    std::filesystem::path path_;
    double file_duration_ = 0.0;
    std::unique_ptr<platform::av::AudioReader> reader_;
    std::uint64_t position_ = 0;
    std::int64_t last_status_ = -1;
    std::size_t fade_in_remaining_ = 64;
    std::pair<float, float> last_stereo_frame_{0.0f, 0.0f};
    std::uint32_t sample_rate_ = 48000;
    std::uint32_t channels_ = 2;
    bool fade_out_pending_ = true;

    friend struct FallbackAudioReaderTestAccess;
};

}  // namespace metal_engine::video
