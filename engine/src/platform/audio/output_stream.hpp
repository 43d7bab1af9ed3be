#pragma once
// A running sound output that asks its owner for interleaved 32-bit float
// samples, one buffer at a time, on its own thread. Backed by RtAudio's
// default output device; on a machine without sound (CI) a null sink asks for
// samples at the same pace and discards them, so that clocks that follow the
// consumption keep running.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/result.hpp"

namespace platform::audio {

// Fill `frames` frames of interleaved samples into `out`. Runs on the
// output's thread; must not block.
using RenderCallback = std::function<void(float* out, std::uint32_t frames)>;

struct OutputStreamConfig {
    std::uint32_t sample_rate = 48000;
    std::uint32_t channels = 2;
    std::uint32_t frames_per_buffer = 512;
    // Names the null sink's thread and the device stream.
    std::string name = "audio-output";
};

class OutputStream {
public:
    virtual ~OutputStream() = default;
    // Starting a started stream and stopping a stopped one do nothing.
    virtual common::Result<void> start() = 0;
    virtual void stop() = 0;
    virtual bool is_running() const = 0;
    // True for the null sink that stands in when there is no device.
    virtual bool is_null_sink() const = 0;
    // Set before start; selects a device by its name (the Linux counterpart of
    // a device UID). The null sink accepts any name.
    virtual common::Result<void> select_device(const std::string& device_name) = 0;
};

// The device output when a device exists, else the null sink.
common::Result<std::unique_ptr<OutputStream>> open_output_stream(const OutputStreamConfig& config,
                                                                 RenderCallback render);

// The null sink on its own (tests and machines told to stay silent).
std::unique_ptr<OutputStream> open_null_output_stream(const OutputStreamConfig& config, RenderCallback render);

}  // namespace platform::audio
