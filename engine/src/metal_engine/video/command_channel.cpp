#include "metal_engine/video/command_channel.hpp"

namespace metal_engine::video {

void CommandChannel::send(DecoderCommand command) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    arrived_.notify_one();
}

ReceiveStatus CommandChannel::try_receive(DecoderCommand& out) {
    std::lock_guard lock(mutex_);
    if (!commands_.empty()) {
        out = std::move(commands_.front());
        commands_.pop_front();
        return ReceiveStatus::command;
    }
    return closed_ ? ReceiveStatus::disconnected : ReceiveStatus::empty;
}

ReceiveStatus CommandChannel::receive_until(DecoderCommand& out, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    arrived_.wait_until(lock, deadline, [this] { return !commands_.empty() || closed_; });
    if (!commands_.empty()) {
        out = std::move(commands_.front());
        commands_.pop_front();
        return ReceiveStatus::command;
    }
    return closed_ ? ReceiveStatus::disconnected : ReceiveStatus::empty;
}

void CommandChannel::close_sending_side() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    arrived_.notify_all();
}

}  // namespace metal_engine::video
