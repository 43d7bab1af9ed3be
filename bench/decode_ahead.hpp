#pragma once
// A clip decoded ahead on a thread of its own, looping at the end, as a
// player's decoder thread does: the bare playback reference's frame loop
// only swaps the newest ready picture in and never waits for the decoder.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libav_bgra_decoder.hpp"

namespace bench_support {

class DecodeAhead {
public:
    // Nothing, with `error` set, when the clip cannot be decoded.
    static std::unique_ptr<DecodeAhead> start(const std::filesystem::path& path, std::string& error);
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Swaps the oldest ready picture into `shown` (its old buffer goes back to
    // the decoder); false, leaving `shown` as it is, when none is ready.
    bool take(std::vector<std::uint8_t>& shown);
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    // Two pictures ready is enough to ride over one slow decode.
    static constexpr std::size_t kReadyLimit = 2;

    explicit DecodeAhead(std::unique_ptr<LibavBgraDecoder> decoder);
    void run();

    std::unique_ptr<LibavBgraDecoder> decoder_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<std::vector<std::uint8_t>> ready_;
    std::vector<std::vector<std::uint8_t>> spare_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace bench_support
