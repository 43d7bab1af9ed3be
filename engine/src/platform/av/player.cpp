#include "platform/av/player.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"
#include "platform/av/audio_reader.hpp"
#include "platform/av/media_probe.hpp"
#include "platform/av/video_reader.hpp"

namespace platform::av {

namespace {

// Sound is decoded this far ahead of the clock; more only costs memory.
constexpr double kAudioLeadSecs = 0.5;
// A picture stamped within this of an item time counts as due at it.
constexpr double kDueSlackSecs = 0.001;
constexpr std::uint32_t kTapChannels = 2;
// How far past the decoded pictures a seek may land and still skip ahead.
constexpr double kSoftSeekReachSecs = 0.25;

}  // namespace

struct Player::Impl {
    explicit Impl(std::shared_ptr<PlayerFaults> hooks) : fault_hooks(std::move(hooks)) {}
    PlayerOptions options;
    MediaProbe probe;
    std::shared_ptr<PlayerFaults> fault_hooks;
    PlayerFaults& faults = *fault_hooks;

    mutable std::mutex mutex;
    std::condition_variable wake;
    // Clock.
    mutable double anchor_media = 0.0;
    mutable Clock::time_point anchor_host = Clock::now();
    mutable double rate = 0.0;
    // Decode session: a new generation on every seek or output rebuild.
    std::uint64_t generation = 0;
    std::optional<double> reopen_at;
    // The next reopen builds a new video reader instead of moving the open one.
    bool rebuild_video = true;
    bool seeking = true;
    bool video_done = false;
    bool audio_done = false;
    bool stopping = false;
    bool item_failed = false;
    std::string error;
    std::deque<PlayerPicture> pictures;
    std::optional<PlayerPicture> shown;  // the picture handed out last (held at the end)
    std::deque<float> tap;
    double tap_start_secs = 0.0;
    bool tap_started = false;
    common::OwnedThread thread;

    double clip_end() const {
        return std::isfinite(probe.duration_secs) && probe.duration_secs > 0.0 ? probe.duration_secs
                                                                               : std::numeric_limits<double>::infinity();
    }
    double time_at_locked(Clock::time_point host) const {
        // Like a platform player, the clock holds still while a seek is under way.
        if (seeking) return std::clamp(anchor_media, 0.0, clip_end());
        const double elapsed = std::chrono::duration<double>(host - anchor_host).count();
        return std::clamp(anchor_media + elapsed * rate, 0.0, clip_end());
    }
    double tap_end_secs_locked() const {
        return tap_start_secs + static_cast<double>(tap.size() / kTapChannels) / options.tap_sample_rate;
    }
    bool wants_picture_locked() const {
        return probe.has_video && !video_done && pictures.size() < options.picture_ring_capacity &&
               !faults.starve_decoder.load(std::memory_order_relaxed) && !faults.fail_item.load(std::memory_order_relaxed);
    }
    bool wants_audio_locked() const {
        return options.audio_tap && probe.has_audio && !audio_done &&
               (!tap_started || tap_end_secs_locked() < time_at_locked(Clock::now()) + kAudioLeadSecs);
    }

    bool try_seek_within_ring_locked(double target);
    void finish_seek_locked() {
        if (!seeking) return;
        seeking = false;
        anchor_host = Clock::now();
    }
    void reopen_locked(double target, bool rebuild);
    void count_buffers(const VideoReader* video, std::uint64_t earlier) const {
        if (options.counters && video) {
            options.counters->picture_buffers_allocated.store(earlier + video->buffers_allocated(),
                                                             std::memory_order_relaxed);
        }
    }
    void run();
};

void Player::Impl::run() {
    std::unique_ptr<VideoReader> video;
    std::unique_ptr<AudioReader> audio;
    // Buffers made by the video readers closed so far.
    std::uint64_t earlier_buffers = 0;
    std::unique_lock lock(mutex);
    std::uint64_t session = generation;
    while (!stopping) {
        if (reopen_at) {
            const double start = *reopen_at;
            reopen_at.reset();
            session = generation;
            // A reader that read to the end or was sought away from is moved
            // to the start again: opening a new one would build its decoder
            // and picture pool again at every loop of a clip. A failed reader
            // and an asked-for rebuild start afresh.
            const bool rebuild = rebuild_video;
            rebuild_video = false;
            // set_audio_tap changes the switch under the lock while the readers open.
            const bool open_audio = options.audio_tap && probe.has_audio;
            lock.unlock();
            // Readers are opened without the lock: opening reads the file.
            audio.reset();
            const bool reuse = video && !rebuild && video->status() != ReaderStatus::failed && video->rewind(start);
            if (!reuse && video) {
                earlier_buffers += video->buffers_allocated();
                video.reset();
            }
            std::string failure;
            if (probe.has_video && !reuse) {
                VideoReaderOptions video_options{options.path, options.video_format, start, 0.0};
                auto opened = VideoReader::open(video_options);
                if (options.counters) options.counters->video_reader_opens.fetch_add(1, std::memory_order_relaxed);
                if (opened) {
                    video = std::move(*opened);
                } else {
                    failure = opened.error();
                }
            }
            if (open_audio) {
                AudioReaderOptions audio_options{options.path, SampleKind::Float32, options.tap_sample_rate,
                                                 kTapChannels, start, 0.0};
                if (auto opened = AudioReader::open(audio_options)) audio = std::move(*opened);
            }
            lock.lock();
            if (session != generation) continue;
            video_done = !video;
            audio_done = !audio;
            if (!failure.empty()) {
                item_failed = true;
                error = failure;
            }
            tap.clear();
            tap_start_secs = start;
            tap_started = false;
            if (!video) finish_seek_locked();
            continue;
        }
        const bool picture = wants_picture_locked();
        const bool sound = wants_audio_locked();
        if (!picture && !sound) {
            // Sound is wanted again as the clock moves on, so wake now and then.
            wake.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        const std::uint64_t read_generation = generation;
        lock.unlock();
        std::optional<DecodedPicture> decoded;
        std::optional<AudioBlock> block;
        if (picture) {
            const int delay_ms = faults.read_delay_ms.load(std::memory_order_relaxed);
            if (delay_ms > 0) {
                std::unique_lock delay_lock(mutex);
                wake.wait_for(delay_lock, std::chrono::milliseconds(delay_ms),
                              [&] { return stopping || generation != read_generation; });
            }
            decoded = video->pull_next();
            count_buffers(video.get(), earlier_buffers);
        }
        if (sound) block = audio->pull_next();
        lock.lock();
        if (read_generation != generation) continue;
        if (picture) {
            if (decoded) {
                // A picture without a time follows the one before it.
                double pts = decoded->pts_secs;
                if (!std::isfinite(pts)) {
                    const double rate_fps = probe.nominal_fps > 0.0 ? probe.nominal_fps : 30.0;
                    pts = pictures.empty() ? tap_start_secs : pictures.back().pts_secs + 1.0 / rate_fps;
                }
                pictures.push_back(PlayerPicture{std::move(decoded->picture), pts});
                finish_seek_locked();
            } else {
                video_done = true;
                finish_seek_locked();
                if (video->status() == ReaderStatus::failed) {
                    item_failed = true;
                    error = video->error_text();
                }
            }
        }
        if (sound) {
            if (!block) {
                audio_done = true;
                continue;
            }
            const auto* samples = reinterpret_cast<const float*>(block->bytes.data());
            std::size_t frames = block->frames;
            std::size_t skip = 0;
            if (!tap_started) {
                // The first block may begin before the seek target: keep the
                // sound from the target on, so it lines up with the pictures.
                const double target = tap_start_secs;
                if (std::isfinite(block->pts_secs) && block->pts_secs < target) {
                    skip = std::min<std::size_t>(
                        frames, static_cast<std::size_t>((target - block->pts_secs) * options.tap_sample_rate + 0.5));
                } else if (std::isfinite(block->pts_secs)) {
                    tap_start_secs = block->pts_secs;
                }
                tap_started = true;
            }
            tap.insert(tap.end(), samples + skip * kTapChannels, samples + frames * kTapChannels);
        }
    }
}

Player::Player(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Player::~Player() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->thread.joinable()) impl_->thread.join();
}

common::Result<std::unique_ptr<Player>> Player::open(const PlayerOptions& options) {
    auto probe = probe_media(options.path);
    if (!probe) return common::fail(probe.error());
    if (!probe->has_video && !probe->has_audio) return common::fail("Failed to open player item: no audio or video track");
    auto impl = std::make_unique<Impl>(options.faults ? options.faults : std::make_shared<PlayerFaults>());
    impl->options = options;
    impl->options.picture_ring_capacity = std::max<std::size_t>(options.picture_ring_capacity, 2);
    impl->probe = *probe;
    impl->reopen_at = 0.0;
    std::unique_ptr<Player> player(new Player(std::move(impl)));
    try {
        player->impl_->thread = common::OwnedThread("av-player", [raw = player->impl_.get()] { raw->run(); });
    } catch (const std::system_error& failure) {
        return common::fail(std::string("Failed to start player thread: ") + failure.what());
    }
    return player;
}

bool Player::has_video() const { return impl_->probe.has_video; }
bool Player::has_audio() const { return impl_->probe.has_audio; }
double Player::duration_secs() const { return impl_->probe.duration_secs; }

double Player::frame_rate() const {
    const MediaProbe& probe = impl_->probe;
    if (std::isfinite(probe.nominal_fps) && probe.nominal_fps > 0.0) return probe.nominal_fps;
    if (probe.min_frame_duration_secs > 0.0) return 1.0 / probe.min_frame_duration_secs;
    return 0.0;
}

PlayerItemStatus Player::status() const {
    std::lock_guard lock(impl_->mutex);
    const bool failed = impl_->item_failed || impl_->faults.fail_item.load(std::memory_order_relaxed);
    return failed ? PlayerItemStatus::failed : PlayerItemStatus::ready_to_play;
}

std::string Player::error_text() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

void Player::set_rate(double rate) {
    std::lock_guard lock(impl_->mutex);
    const Clock::time_point now = Clock::now();
    impl_->anchor_media = impl_->time_at_locked(now);
    impl_->anchor_host = now;
    impl_->rate = std::isfinite(rate) ? rate : 0.0;
    impl_->wake.notify_all();
}

double Player::rate() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->faults.drop_rate.exchange(false, std::memory_order_relaxed)) {
        const Clock::time_point now = Clock::now();
        impl_->anchor_media = impl_->time_at_locked(now);
        impl_->anchor_host = now;
        impl_->rate = 0.0;
    }
    return impl_->rate;
}

bool Player::Impl::try_seek_within_ring_locked(double target) {
    // Stepping a paused clip forward seeks a frame at a time: when the target
    // lies just ahead in what is already decoded, skip to it instead of
    // reopening the decoder.
    if (reopen_at || !probe.has_video || pictures.empty() || !shown) return false;
    if (target + kDueSlackSecs < shown->pts_secs || target > pictures.back().pts_secs + kSoftSeekReachSecs) return false;
    while (pictures.size() > 1 && pictures[1].pts_secs <= target + kDueSlackSecs) pictures.pop_front();
    if (options.audio_tap) {
        const double drop = target - tap_start_secs;
        const std::size_t frames = drop > 0.0 ? static_cast<std::size_t>(drop * options.tap_sample_rate) : 0;
        const std::size_t erase = std::min(tap.size(), frames * kTapChannels);
        tap.erase(tap.begin(), tap.begin() + static_cast<std::ptrdiff_t>(erase));
        tap_start_secs = target;
    }
    wake.notify_all();
    return true;
}

void Player::seek(double seconds) {
    std::lock_guard lock(impl_->mutex);
    const double target = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, impl_->clip_end());
    impl_->anchor_media = target;
    impl_->anchor_host = Clock::now();
    const bool failed = impl_->item_failed || impl_->faults.fail_item.load(std::memory_order_relaxed);
    if (!failed && impl_->try_seek_within_ring_locked(target)) return;
    impl_->reopen_locked(target, false);
}

void Player::Impl::reopen_locked(double target, bool rebuild) {
    ++generation;
    rebuild_video = rebuild_video || rebuild;
    seeking = true;
    reopen_at = target;
    pictures.clear();
    shown.reset();
    tap.clear();
    tap_start_secs = target;
    tap_started = false;
    item_failed = false;
    error.clear();
    faults.starve_decoder.store(false, std::memory_order_relaxed);
    faults.fail_item.store(false, std::memory_order_relaxed);
    wake.notify_all();
}

double Player::current_time() const { return item_time_for_host_time(Clock::now()); }

double Player::item_time_for_host_time(Clock::time_point host_time) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->time_at_locked(host_time);
}

bool Player::has_new_picture_for_item_time(double item_secs) const {
    std::lock_guard lock(impl_->mutex);
    const auto& pictures = impl_->pictures;
    return !pictures.empty() && pictures.front().pts_secs <= item_secs + kDueSlackSecs;
}

std::optional<PlayerPicture> Player::copy_picture_for_item_time(double item_secs) {
    std::lock_guard lock(impl_->mutex);
    auto& pictures = impl_->pictures;
    bool took = false;
    // Pictures that are already past on the clock are skipped, as a player
    // drops late frames.
    while (!pictures.empty() && pictures.front().pts_secs <= item_secs + kDueSlackSecs) {
        impl_->shown = std::move(pictures.front());
        pictures.pop_front();
        took = true;
    }
    if (took) impl_->wake.notify_all();
    return impl_->shown;
}

void Player::recreate_video_output() {
    std::lock_guard lock(impl_->mutex);
    const Clock::time_point now = Clock::now();
    impl_->anchor_media = impl_->time_at_locked(now);
    impl_->anchor_host = now;
    impl_->reopen_locked(impl_->anchor_media, true);
}

void Player::set_audio_tap(bool enabled) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->options.audio_tap == enabled) return;
    impl_->options.audio_tap = enabled;
    const Clock::time_point now = Clock::now();
    impl_->anchor_media = impl_->time_at_locked(now);
    impl_->anchor_host = now;
    impl_->reopen_locked(impl_->anchor_media, false);
}

std::optional<TapAudio> Player::pull_tap_audio(double item_secs) {
    std::lock_guard lock(impl_->mutex);
    Impl& impl = *impl_;
    if (!impl.options.audio_tap || !impl.tap_started || impl.tap.empty()) return std::nullopt;
    const double due = item_secs - impl.tap_start_secs;
    if (!(due > 0.0)) return std::nullopt;
    const std::size_t frames =
        std::min(impl.tap.size() / kTapChannels, static_cast<std::size_t>(due * impl.options.tap_sample_rate));
    if (frames == 0) return std::nullopt;
    TapAudio audio;
    audio.start_secs = impl.tap_start_secs;
    audio.sample_rate = impl.options.tap_sample_rate;
    audio.channels = kTapChannels;
    audio.samples.assign(impl.tap.begin(), impl.tap.begin() + static_cast<std::ptrdiff_t>(frames * kTapChannels));
    impl.tap.erase(impl.tap.begin(), impl.tap.begin() + static_cast<std::ptrdiff_t>(frames * kTapChannels));
    impl.tap_start_secs += static_cast<double>(frames) / impl.options.tap_sample_rate;
    impl.wake.notify_all();
    return audio;
}

PlayerFaults& Player::faults() { return impl_->faults; }

}  // namespace platform::av
