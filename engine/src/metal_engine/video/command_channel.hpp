#pragma once
// The unbounded multi-producer, single-consumer channel between a clip's
// handle and its decoder thread. The receiver learns that every sender is
// gone ("disconnected"), which is how a dropped handle ends the thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "metal_engine/video/decoder_command.hpp"

namespace metal_engine::video {

enum class ReceiveStatus { command, empty, disconnected };

class CommandChannel {
public:
    void send(DecoderCommand command);
    // Non-blocking.
    ReceiveStatus try_receive(DecoderCommand& out);
    // Waits until a command arrives, the senders are gone or the deadline passes.
    ReceiveStatus receive_until(DecoderCommand& out, std::chrono::steady_clock::time_point deadline);
    void close_sending_side();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<DecoderCommand> commands_;
    bool closed_ = false;
};

// Sending end: closes the channel when destroyed.
class CommandSender {
public:
    explicit CommandSender(std::shared_ptr<CommandChannel> channel) : channel_(std::move(channel)) {}
    ~CommandSender() {
        if (channel_) channel_->close_sending_side();
    }
    CommandSender(CommandSender&&) noexcept = default;
    CommandSender& operator=(CommandSender&&) = delete;
    CommandSender(const CommandSender&) = delete;
    CommandSender& operator=(const CommandSender&) = delete;
    void send(DecoderCommand command) const { channel_->send(std::move(command)); }

private:
    std::shared_ptr<CommandChannel> channel_;
};

}  // namespace metal_engine::video
