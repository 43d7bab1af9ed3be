#pragma once
// The preview streams the browser application watches: the latest encoded
// frames per screen and of the atlas, who subscribes to them, and the
// per-screen stream facts (codec, size, reset generation) the senders report.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/broadcast.hpp"
#include "engine_state/keyed.hpp"
#include "engine_state/locked.hpp"
#include "engine_state/previews.hpp"
#include "json/value.hpp"
#include "webrtc/encoded_frame.hpp"

namespace engine {

inline constexpr std::size_t kPreviewChannelCapacity = 16;

// Wakes every H.264 sender after an update. The sequence number is raised
// before the wake-up, so a woken sender that compares it sees the change.
class UpdateNotifier {
public:
    void notify_all(std::atomic<std::uint64_t>& sequence);
    // Waits until sequence differs from seen (or the wait times out); returns its value.
    std::uint64_t wait_for_change(const std::atomic<std::uint64_t>& sequence, std::uint64_t seen,
                                  std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

struct PreviewStreams {
    // Every screen starts with no frames, its preview codec and reset generation 0.
    PreviewStreams(common::Broadcast<PreviewFrame> preview_tx, const std::vector<std::string>& screen_ids);

    // Adds 1 to the screen's reset generation, staying at the maximum once there.
    void mark_h264_screen_stream_reset(const std::string& screen_id);
    // Raises h264_update_seq, then wakes every waiting sender.
    void notify_h264_update();

    common::Broadcast<PreviewFrame> preview_tx;
    // Screen id → (program, preview).
    Locked<Map<std::pair<std::optional<webrtc::EncodedFrame>, std::optional<webrtc::EncodedFrame>>>>
        latest_screen_previews;
    Locked<std::optional<webrtc::EncodedFrame>> latest_atlas_frame;
    Locked<std::optional<json::Value>> latest_atlas_layout;
    std::atomic<std::size_t> atlas_subscribers{0};
    std::atomic<std::size_t> h264_subscribers{0};
    Locked<Map<std::size_t>> h264_screen_subscribers;
    // Screen id → (program, preview) subscribers.
    Locked<Map<std::pair<std::size_t, std::size_t>>> h264_screen_bus_subscribers;
    Locked<Map<std::string>> h264_screen_codecs;
    Locked<Map<std::pair<std::uint32_t, std::uint32_t>>> h264_screen_stream_sizes;
    // Canvas bounds a browser asked for, per timeline or grid preview screen.
    Locked<Map<std::pair<std::uint32_t, std::uint32_t>>> h264_canvas_limits;
    Locked<Map<std::uint64_t>> h264_screen_stream_resets;
    std::atomic<std::uint64_t> h264_update_seq{0};
    UpdateNotifier h264_update_notify;
    Locked<Set> keyframe_requested_screens;
    std::atomic<bool> atlas_keyframe_requested{false};
    Locked<std::optional<Bytes>> main_pgm_preview_bytes;
    Locked<std::optional<Bytes>> main_pvw_preview_bytes;
};

}  // namespace engine
