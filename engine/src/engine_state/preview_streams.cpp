#include "engine_state/preview_streams.hpp"

#include <limits>

namespace engine {

void UpdateNotifier::notify_all(std::atomic<std::uint64_t>& sequence) {
    {
        // Raising the number under the mutex closes the gap between a
        // waiter's check and its sleep, so no wake-up is lost.
        std::lock_guard lock(mutex_);
        sequence.fetch_add(1, std::memory_order_acq_rel);
    }
    changed_.notify_all();
}

std::uint64_t UpdateNotifier::wait_for_change(const std::atomic<std::uint64_t>& sequence, std::uint64_t seen,
                                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return sequence.load(std::memory_order_acquire) != seen; });
    return sequence.load(std::memory_order_acquire);
}

PreviewStreams::PreviewStreams(common::Broadcast<PreviewFrame> preview_tx_in,
                               const std::vector<std::string>& screen_ids)
    : preview_tx(std::move(preview_tx_in)) {
    auto previews = latest_screen_previews.write();
    auto codecs = h264_screen_codecs.write();
    auto resets = h264_screen_stream_resets.write();
    for (const std::string& id : screen_ids) {
        previews->emplace(id, std::pair{std::nullopt, std::nullopt});
        codecs->emplace(id, default_webcodecs_codec_for_encoder_codec(preview_stream_codec_for_screen(id)));
        resets->emplace(id, 0);
    }
}

void PreviewStreams::mark_h264_screen_stream_reset(const std::string& screen_id) {
    auto resets = h264_screen_stream_resets.write();
    std::uint64_t& generation = (*resets)[screen_id];
    // Wrapping to 0 would look to a client like no reset ever happened.
    if (generation != std::numeric_limits<std::uint64_t>::max()) {
        ++generation;
    }
}

void PreviewStreams::notify_h264_update() {
    h264_update_notify.notify_all(h264_update_seq);
}

}  // namespace engine
