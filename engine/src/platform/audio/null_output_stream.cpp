#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"
#include "platform/audio/output_stream.hpp"

namespace platform::audio {

namespace {

// Consumes samples in real time: one buffer per buffer period, against a
// steady-clock schedule so that the average rate is exact.
class NullOutputStream final : public OutputStream {
public:
    NullOutputStream(OutputStreamConfig config, RenderCallback render)
        : config_(std::move(config)), render_(std::move(render)) {}
    ~NullOutputStream() override { stop(); }

    common::Result<void> start() override {
        std::lock_guard lock(control_mutex_);
        if (thread_.joinable()) {
            return {};
        }
        {
            std::lock_guard state(wake_mutex_);
            stop_requested_ = false;
        }
        thread_ = common::OwnedThread("null-audio-sink", [this] { run(); });
        return {};
    }

    void stop() override {
        std::lock_guard lock(control_mutex_);
        if (!thread_.joinable()) {
            return;
        }
        {
            std::lock_guard state(wake_mutex_);
            stop_requested_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    bool is_running() const override {
        std::lock_guard lock(control_mutex_);
        return thread_.joinable();
    }
    bool is_null_sink() const override { return true; }
    common::Result<void> select_device(const std::string&) override { return {}; }

private:
    void run() {
        const std::uint32_t frames = std::max<std::uint32_t>(config_.frames_per_buffer, 1);
        const std::uint32_t rate = std::max<std::uint32_t>(config_.sample_rate, 1);
        std::vector<float> scratch(static_cast<std::size_t>(frames) * std::max<std::uint32_t>(config_.channels, 1));
        const auto started = std::chrono::steady_clock::now();
        std::uint64_t buffers = 0;
        while (true) {
            try {
                render_(scratch.data(), frames);
            } catch (const std::exception& error) {
                std::string line = "[Audio] ✗ Null sink render failed: ";
                line.append(error.what());
                common::log_error(line);
            }
            ++buffers;
            const auto due = started + std::chrono::nanoseconds(buffers * frames * 1'000'000'000ull / rate);
            std::unique_lock lock(wake_mutex_);
            if (wake_.wait_until(lock, due, [this] { return stop_requested_; })) {
                return;
            }
        }
    }

    OutputStreamConfig config_;
    RenderCallback render_;
    mutable std::mutex control_mutex_;
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    bool stop_requested_ = false;
    common::OwnedThread thread_;
};

}  // namespace

std::unique_ptr<OutputStream> open_null_output_stream(const OutputStreamConfig& config, RenderCallback render) {
    return std::make_unique<NullOutputStream>(config, std::move(render));
}

}  // namespace platform::audio
