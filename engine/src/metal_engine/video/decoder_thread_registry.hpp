#pragma once
// Dropping a clip's handle never waits for its decoder thread: the thread
// tears its player down alone. Process exit, though, destroys static objects
// that such a thread still uses (the logger first of all), and a thread that
// logs into a destroyed logger crashes the exiting process. So every decoder
// thread is registered here, and exit first tells the registered threads to
// stop and waits, bounded, until they have ended.
#include <atomic>
#include <memory>

namespace metal_engine::video {

// Keeps one decoder thread registered for as long as it lives: made before
// the thread starts and destroyed as the last thing the thread does.
class DecoderThreadRegistration {
public:
    // `running` is the thread's loop flag, cleared at exit to stop it.
    explicit DecoderThreadRegistration(std::shared_ptr<std::atomic<bool>> running);
    ~DecoderThreadRegistration();
    DecoderThreadRegistration(DecoderThreadRegistration&& other) noexcept = default;
    DecoderThreadRegistration& operator=(DecoderThreadRegistration&&) = delete;
    DecoderThreadRegistration(const DecoderThreadRegistration&) = delete;
    DecoderThreadRegistration& operator=(const DecoderThreadRegistration&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> running_;
};

}  // namespace metal_engine::video
