#include <memory>
#include <mutex>

#include <RtAudio.h>

#include "common/logging.hpp"
#include "platform/audio/output_stream.hpp"

namespace platform::audio {

namespace {

class RtAudioOutputStream final : public OutputStream {
public:
    RtAudioOutputStream(OutputStreamConfig config, RenderCallback render, unsigned device_id)
        : config_(std::move(config)), render_(std::move(render)), device_id_(device_id) {}

    ~RtAudioOutputStream() override {
        stop();
        try {
            if (audio_.isStreamOpen()) {
                audio_.closeStream();
            }
        } catch (const RtAudioError&) {
        }
    }

    common::Result<void> start() override {
        std::lock_guard lock(mutex_);
        try {
            if (!audio_.isStreamOpen()) {
                RtAudio::StreamParameters parameters;
                parameters.deviceId = device_id_;
                parameters.nChannels = config_.channels;
                unsigned int frames = config_.frames_per_buffer;
                RtAudio::StreamOptions options;
                options.streamName = config_.name;
                options.flags = RTAUDIO_MINIMIZE_LATENCY;
                audio_.openStream(&parameters, nullptr, RTAUDIO_FLOAT32, config_.sample_rate, &frames, &callback, this,
                                  &options);
            }
            if (!audio_.isStreamRunning()) {
                audio_.startStream();
            }
        } catch (const RtAudioError& error) {
            std::string message = "Failed to start audio output: ";
            message.append(error.getMessage());
            return common::fail(std::move(message));
        }
        return {};
    }

    void stop() override {
        std::lock_guard lock(mutex_);
        try {
            if (audio_.isStreamOpen() && audio_.isStreamRunning()) {
                audio_.abortStream();
            }
        } catch (const RtAudioError& error) {
            std::string line = "[Audio] ⚠ Failed to stop audio output: ";
            line.append(error.getMessage());
            common::log_warn(line);
        }
    }

    bool is_running() const override {
        std::lock_guard lock(mutex_);
        return const_cast<RtAudio&>(audio_).isStreamRunning();
    }
    bool is_null_sink() const override { return false; }

    common::Result<void> select_device(const std::string& device_name) override {
        std::lock_guard lock(mutex_);
        const unsigned count = audio_.getDeviceCount();
        for (unsigned id = 0; id < count; ++id) {
            RtAudio::DeviceInfo info = audio_.getDeviceInfo(id);
            if (info.probed && info.outputChannels > 0 && info.name == device_name) {
                device_id_ = id;
                return {};
            }
        }
        std::string message = "Failed to find audio output device '";
        message.append(device_name).append("'");
        return common::fail(std::move(message));
    }

private:
    static int callback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus, void* user) {
        auto* self = static_cast<RtAudioOutputStream*>(user);
        // An exception must not unwind into the sound server's thread.
        try {
            self->render_(static_cast<float*>(output), frames);
        } catch (...) {
            std::fill_n(static_cast<float*>(output), static_cast<std::size_t>(frames) * self->config_.channels, 0.0f);
        }
        return 0;
    }

    OutputStreamConfig config_;
    RenderCallback render_;
    unsigned device_id_;
    mutable std::mutex mutex_;
    RtAudio audio_;
};

}  // namespace

common::Result<std::unique_ptr<OutputStream>> open_output_stream(const OutputStreamConfig& config, RenderCallback render) {
    if (config.sample_rate == 0 || config.channels == 0) {
        return common::fail("Failed to open audio output: sample rate and channel count must not be 0");
    }
    try {
        RtAudio probe;
        if (probe.getDeviceCount() > 0) {
            const unsigned device = probe.getDefaultOutputDevice();
            RtAudio::DeviceInfo info = probe.getDeviceInfo(device);
            if (info.probed && info.outputChannels > 0) {
                return std::unique_ptr<OutputStream>(std::make_unique<RtAudioOutputStream>(config, std::move(render), device));
            }
        }
    } catch (const RtAudioError&) {
        // No sound system at all: the null sink below.
    }
    return open_null_output_stream(config, std::move(render));
}

}  // namespace platform::audio
