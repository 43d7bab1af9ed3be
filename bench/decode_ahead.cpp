#include "decode_ahead.hpp"

#include <pthread.h>

namespace bench_support {

std::unique_ptr<DecodeAhead> DecodeAhead::start(const std::filesystem::path& path, std::string& error) {
    auto decoder = LibavBgraDecoder::open(path, error);
    if (!decoder) return nullptr;
    std::unique_ptr<DecodeAhead> ahead(new DecodeAhead(std::move(decoder)));
    ahead->thread_ = std::thread([raw = ahead.get()] { raw->run(); });
    return ahead;
}

DecodeAhead::DecodeAhead(std::unique_ptr<LibavBgraDecoder> decoder)
    : decoder_(std::move(decoder)),
      width_(static_cast<std::uint32_t>(decoder_->width())),
      height_(static_cast<std::uint32_t>(decoder_->height())) {}

DecodeAhead::~DecodeAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool DecodeAhead::take(std::vector<std::uint8_t>& shown) {
    {
        std::lock_guard lock(mutex_);
        if (ready_.empty()) return false;
        shown.swap(ready_.front());
        spare_.push_back(std::move(ready_.front()));
        ready_.pop_front();
    }
    room_.notify_one();
    return true;
}

void DecodeAhead::run() {
    pthread_setname_np(pthread_self(), "bench-decode");
    for (;;) {
        std::vector<std::uint8_t> picture;
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return stopping_ || ready_.size() < kReadyLimit; });
            if (stopping_) return;
            if (!spare_.empty()) {
                picture = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (!decoder_->next(picture) && !(decoder_->rewind() && decoder_->next(picture))) return;
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(picture));
    }
}

}  // namespace bench_support
