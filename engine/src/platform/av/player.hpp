#pragma once
// A clip player that runs on its own: one decode thread keeps a small ring of
// decoded pictures and a float sound ring ahead of a clock (media time =
// anchor + elapsed host time × rate). The playback loop asks it, as it would a
// platform player's item outputs, "is there a new picture for host time T",
// "give me the picture for item time t" and "give me the sound up to t". At
// the end of the clip the last picture stays available.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/av/picture.hpp"
#include "platform/av/video_reader.hpp"

namespace platform::av {

// Numbered as a platform player item reports its status.
enum class PlayerItemStatus : std::int64_t { unknown = 0, ready_to_play = 1, failed = 2 };

// Faults the stall tests inject into a running player; all start off.
struct PlayerFaults {
    // The decode session stops delivering pictures (a wedged decoder) until
    // the video output is recreated or a seek reopens the decoder.
    std::atomic<bool> starve_decoder{false};
    // Every picture read takes this much longer (a slow disk or network share).
    std::atomic<int> read_delay_ms{0};
    // The clock stops as a stalled player's does: the rate drops to 0 once.
    std::atomic<bool> drop_rate{false};
    // The item reports "failed" and decodes nothing until a seek reopens the decoder.
    std::atomic<bool> fail_item{false};
    // Faults of the readers the playback loop opens beside the player.
    ReaderFaults readers;
};

// What the decode thread has built, for tests that watch a player's memory.
struct PlayerCounters {
    // Video readers opened (each one opens the file and builds a decoder).
    std::atomic<std::uint64_t> video_reader_opens{0};
    // Picture buffers made by the readers' pools, over the player's life.
    std::atomic<std::uint64_t> picture_buffers_allocated{0};
};

struct PlayerOptions {
    std::filesystem::path path;
    PictureFormat video_format = PictureFormat::Bgra8;
    // Decode the clip's sound into the tap ring (interleaved stereo float).
    bool audio_tap = false;
    std::uint32_t tap_sample_rate = 48000;
    std::size_t picture_ring_capacity = 6;
    // Shared with whoever injects faults; the player makes its own when none is given.
    std::shared_ptr<PlayerFaults> faults;
    // Shared with whoever watches; none kept when none is given.
    std::shared_ptr<PlayerCounters> counters;
};

struct PlayerPicture {
    Picture picture;
    double pts_secs = 0.0;
};

// A block of tap sound: interleaved stereo float starting at `start_secs`.
struct TapAudio {
    double start_secs = 0.0;
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 2;
    std::vector<float> samples;
};

class Player {
public:
    using Clock = std::chrono::steady_clock;

    // Fails when the file cannot be opened or has neither picture nor sound.
    static common::Result<std::unique_ptr<Player>> open(const PlayerOptions& options);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool has_video() const;
    bool has_audio() const;
    // NaN when the file does not say.
    double duration_secs() const;
    double frame_rate() const;
    PlayerItemStatus status() const;
    std::string error_text() const;

    // The clock. Seeks are exact and return at once; the decode thread
    // moves its video reader back or on to the target (keeping its decoder
    // and pools) and reopens the sound reader there.
    void set_rate(double rate);
    void pause() { set_rate(0.0); }
    double rate() const;
    void seek(double seconds);
    double current_time() const;
    double item_time_for_host_time(Clock::time_point host_time) const;

    // The video output.
    bool has_new_picture_for_item_time(double item_secs) const;
    // The picture on screen at `item_secs`: the newest decoded picture not
    // later than it, or the one handed out last; nothing right after a seek
    // until the decode thread has the target's picture.
    std::optional<PlayerPicture> copy_picture_for_item_time(double item_secs);
    // Rebuilds the decode session at the clock's time, opening the file
    // afresh (mends a wedged decoder).
    void recreate_video_output();

    // Turns the sound tap on or off; the decode session restarts at the clock's time.
    void set_audio_tap(bool enabled);
    // The sound tap: the ring's sound up to `item_secs`, removed from the ring.
    // Nothing when the tap is off or no sound is due.
    std::optional<TapAudio> pull_tap_audio(double item_secs);

    PlayerFaults& faults();

private:
    struct Impl;
    explicit Player(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::av
