#include "frame_loop/main_preview_streams.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "common/logging.hpp"
#include "engine_state/engine_state.hpp"
#include "metal_engine/metal_engine.hpp"
#include "platform/codec/annexb.hpp"
#include "platform/codec/video_encoder.hpp"
#include "platform/gpu/gpu.hpp"
#include "screen_assembly/async_blit.hpp"
#include "screen_assembly/renderer_access.hpp"
#include "screen_assembly/screen_ids.hpp"

namespace engine {

namespace {

const std::string kMain = "main";

std::uint32_t saturating_u32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

}  // namespace

webrtc::EncodedFrame published_frame(platform::codec::EncodedFrame frame,
                                     const platform::codec::AVAssetWriterEncoderConfig& config,
                                     const std::string& codec, std::uint64_t sequence) {
    webrtc::EncodedFrame published;
    published.sequence = sequence;
    published.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(frame.data));
    published.timestamp_us = static_cast<std::uint64_t>(frame.pts_us);
    published.keyframe = frame.keyframe;
    published.width_px = config.width;
    published.height_px = config.height;
    published.codec = codec;
    return published;
}

std::optional<webrtc::EncodedFrame> newest_published_frame(std::vector<platform::codec::EncodedFrame> frames,
                                                          const platform::codec::AVAssetWriterEncoderConfig& config,
                                                          const std::string& codec, std::uint64_t& sequence) {
    if (frames.empty()) return std::nullopt;
    sequence += frames.size();
    return published_frame(std::move(frames.back()), config, codec, sequence);
}

std::string webcodecs_codec_string_from_encoder(const platform::codec::AVAssetWriterEncoder& encoder,
                                                EncoderCodec codec) {
    if (codec == EncoderCodec::h264) {
        if (auto sets = encoder.get_sps_pps()) {
            if (auto from_sps = platform::codec::webcodecs_codec_string_from_sps(sets->first)) {
                return std::move(*from_sps);
            }
        }
    }
    return default_webcodecs_codec_for_encoder_codec(codec);
}

std::string atlas_snapshot_key(std::string_view screen_id, std::string_view bus) {
    std::string key = "__atlas_";
    key.append(screen_id).append("_").append(bus);
    return key;
}

PreviewTick prepare_preview_tick(EngineState& state) {
    PreviewTick tick;
    tick.atlas_active = state.previews.atlas_subscribers.load(std::memory_order_relaxed) > 0;
    tick.preview_fps = preview_stream_target_fps_from_composition(std::max(*state.compositions.composition_fps.read(), 1.0));
    tick.encode_previews = state.previews.h264_subscribers.load(std::memory_order_relaxed) > 0 || tick.atlas_active;
    if (tick.encode_previews) {
        tick.atlas_keyframe_due = state.previews.atlas_keyframe_requested.exchange(false);
    }
    return tick;
}

std::uint32_t preview_stream_target_fps_from_composition(double fps) {
    if (!std::isfinite(fps) || fps <= 0.0) {
        return 30;
    }
    return static_cast<std::uint32_t>(std::clamp(std::round(fps), 1.0, 30.0));
}

std::uint32_t preview_h264_bitrate(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    if (pixels >= 921'600) return 4'000'000;
    if (pixels >= 518'400) return 2'800'000;
    return 1'800'000;
}

std::uint32_t preview_h264_atlas_bitrate(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    std::uint64_t base = 7'000'000;
    if (pixels >= 8'294'400) {
        base = 20'000'000;
    } else if (pixels >= 5'760'000) {
        base = 16'000'000;
    } else if (pixels >= 3'686'400) {
        base = 13'000'000;
    } else if (pixels >= 2'073'600) {
        base = 10'000'000;
    }
    return saturating_u32(6 * std::max<std::uint64_t>(2ULL * preview_h264_bitrate(width, height), base));
}

bool PreviewFeedSchedule::due(Clock::time_point now, std::uint32_t fps) {
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / static_cast<double>(std::max<std::uint32_t>(fps, 1))));
    if (next_ && now < *next_) {
        return false;
    }
    // Within one interval of the deadline the cadence is kept; further behind it restarts.
    next_ = next_ && now - *next_ < interval ? *next_ + interval : now + interval;
    return true;
}

#if defined(__x86_64__)
namespace {

// Four output texels from eight source texels of each row at a time, the
// same sums and rounding as the two-at-a-time step below: halving a 1080p
// program is a third of what a browser on the previews costs on a software
// rasteriser. Returns the first column it left.
__attribute__((target("avx2"))) std::uint32_t halve_row_avx2(const std::uint8_t* top, const std::uint8_t* bottom,
                                                              std::uint8_t* out, std::uint32_t width,
                                                              bool swap_red_blue) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i two = _mm256_set1_epi16(2);
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + std::size_t{x} * 8));
        const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + std::size_t{x} * 8));
        // Per 128-bit lane: texels 0 and 1 (4 and 5), then 2 and 3 (6 and 7).
        const __m256i first = _mm256_add_epi16(_mm256_unpacklo_epi8(upper, zero), _mm256_unpacklo_epi8(lower, zero));
        const __m256i second = _mm256_add_epi16(_mm256_unpackhi_epi8(upper, zero), _mm256_unpackhi_epi8(lower, zero));
        const __m256i first_sum = _mm256_add_epi16(first, _mm256_srli_si256(first, 8));
        const __m256i second_sum = _mm256_add_epi16(second, _mm256_srli_si256(second, 8));
        // Lane 0 holds output texels 0 and 1, lane 1 texels 2 and 3.
        const __m256i sums = _mm256_unpacklo_epi64(first_sum, second_sum);
        __m256i means = _mm256_srli_epi16(_mm256_add_epi16(sums, two), 2);
        if (swap_red_blue) {
            means = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(means, _MM_SHUFFLE(3, 0, 1, 2)),
                                           _MM_SHUFFLE(3, 0, 1, 2));
        }
        // Each lane's eight bytes sit in its low half: gather the two halves.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(means, zero), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t{x} * 4), _mm256_castsi256_si128(packed));
    }
    return x;
}

bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace
#endif

void halve_bgra(std::span<const std::uint8_t> source, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t>& halved, bool swap_red_blue) {
    const std::size_t source_row_bytes = std::size_t{width} * 8;
    const std::size_t row_bytes = std::size_t{width} * 4;
    halved.resize(row_bytes * height);
    if (source.size() < source_row_bytes * 2 * height) {
        return;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* top = source.data() + source_row_bytes * 2 * y;
        const std::uint8_t* bottom = top + source_row_bytes;
        std::uint8_t* out = halved.data() + row_bytes * y;
        std::uint32_t x = 0;
#if defined(__x86_64__)
        if (cpu_has_avx2()) x = halve_row_avx2(top, bottom, out, width, swap_red_blue);
#endif
#if defined(__SSE2__)
        // Two output texels from four source texels of each row at a time:
        // this runs on the loop's thread for every frame a browser watches.
        const __m128i zero = _mm_setzero_si128();
        const __m128i two = _mm_set1_epi16(2);
        for (; x + 2 <= width; x += 2) {
            const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + std::size_t{x} * 8));
            const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + std::size_t{x} * 8));
            // Texels 0 and 1, then 2 and 3, as 16-bit channels, both rows summed.
            const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero));
            const __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero));
            // Each pair's two texels added: the sums sit in the low halves.
            const __m128i first_sum = _mm_add_epi16(first, _mm_srli_si128(first, 8));
            const __m128i second_sum = _mm_add_epi16(second, _mm_srli_si128(second, 8));
            const __m128i sums = _mm_unpacklo_epi64(first_sum, second_sum);
            __m128i means = _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
            if (swap_red_blue) {
                // Each texel is four 16-bit lanes: the first and third trade.
                means = _mm_shufflehi_epi16(_mm_shufflelo_epi16(means, _MM_SHUFFLE(3, 0, 1, 2)),
                                            _MM_SHUFFLE(3, 0, 1, 2));
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + std::size_t{x} * 4), _mm_packus_epi16(means, zero));
        }
#endif
        for (; x < width; ++x) {
            const std::uint8_t* upper = top + std::size_t{x} * 8;
            const std::uint8_t* lower = bottom + std::size_t{x} * 8;
            for (std::size_t channel = 0; channel < 4; ++channel) {
                const unsigned sum = upper[channel] + upper[channel + 4] + lower[channel] + lower[channel + 4];
                const std::size_t target = swap_red_blue && channel != 1 && channel != 3 ? 2 - channel : channel;
                out[std::size_t{x} * 4 + target] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
}

ReadbackEncoderFeed::ReadbackEncoderFeed() : readback_(std::make_unique<platform::gpu::PboReadback>()) {}
ReadbackEncoderFeed::ReadbackEncoderFeed(Conversion conversion)
    : conversion_(conversion), readback_(std::make_unique<platform::gpu::PboReadback>()) {}
ReadbackEncoderFeed::~ReadbackEncoderFeed() = default;

std::uint64_t ReadbackEncoderFeed::readbacks_started() const { return readback_->started_count(); }

const platform::gpu::Texture& ReadbackEncoderFeed::scaled(platform::gpu::Device& device,
                                                          const platform::gpu::Texture& texture, std::uint32_t width,
                                                          std::uint32_t height, bool exact) {
    // A linear blit reads the 2x2 texels around each sample only, so one
    // step from a 4K program to a 720p stream would skip a third of the
    // picture and fine detail would shimmer. While the picture is more than
    // twice the encoder's size it is halved first, which averages every texel.
    const platform::gpu::Texture* source = &texture;
    for (std::size_t step = 0; source->width() != width || source->height() != height; ++step) {
        const bool halve = source->width() > 2 * width || source->height() > 2 * height;
        if (!halve && !exact) break;
        const std::uint32_t step_width = halve ? std::max(width, (source->width() + 1) / 2) : width;
        const std::uint32_t step_height = halve ? std::max(height, (source->height() + 1) / 2) : height;
        if (steps_.size() <= step) steps_.resize(step + 1);
        platform::gpu::TexturePtr& target = steps_[step];
        if (!target || target->width() != step_width || target->height() != step_height) {
            auto made = platform::gpu::Texture::create(device, step_width, step_height, platform::gpu::PixelFormat::bgra8);
            if (!made) {
                // The whole picture is read instead and the encoder scales it.
                steps_.clear();
                return texture;
            }
            target = std::move(*made);
        }
        device.blit(*source, *target, {0, 0, step_width, step_height}, platform::gpu::BlitFilter::linear);
        source = target.get();
    }
    return *source;
}

bool ReadbackEncoderFeed::start_nv12(platform::gpu::Device& device, const platform::gpu::Texture& texture,
                                     std::uint32_t width, std::uint32_t height) {
    if (!nv12_converter_) {
        if (nv12_unavailable_) return false;
        auto made = metal_engine::Nv12Converter::create();
        if (!made) {
            nv12_unavailable_ = true;
            common::log_warn("[H264] " + made.error() + "; previews convert on the CPU instead");
            return false;
        }
        nv12_converter_ = std::make_unique<metal_engine::Nv12Converter>(std::move(*made));
    }
    const auto [target_width, target_height] = metal_engine::Nv12Converter::target_size(width, height);
    if (!nv12_target_ || nv12_target_->width() != target_width || nv12_target_->height() != target_height) {
        auto made = platform::gpu::Texture::create(device, target_width, target_height, platform::gpu::PixelFormat::rg8);
        if (!made) return false;
        nv12_target_ = std::move(*made);
    }
    // Within twice the frame's size the conversion's own linear samples
    // average the picture, as the last blit would have.
    nv12_converter_->convert(device, scaled(device, texture, width, height, false), *nv12_target_);
    readback_->start(*nv12_target_);
    pending_ = Pending::nv12;
    width_ = width;
    height_ = height;
    return true;
}

common::Result<void> ReadbackEncoderFeed::hand_over(platform::codec::AVAssetWriterEncoder& encoder) {
    if (pending_ == Pending::none) return {};
    if (pending_ == Pending::one_colour) {
        pending_ = Pending::none;
        std::vector<std::uint8_t> pixels = encoder.take_spare_pixels();
        metal_engine::fill_nv12(pixels, width_, height_, pending_codes_);
        return encoder.encode_frame(
            platform::codec::CpuFrame{platform::codec::CpuPixelFormat::nv12, width_, height_, std::move(pixels)});
    }
    // The encoder's spent buffer is filled straight from the mapped one:
    // one copy, no allocation once the two have met.
    std::vector<std::uint8_t> pixels;
    const bool taken = readback_->take_into(std::chrono::milliseconds(0), [&](std::span<const std::uint8_t> bytes) {
        pixels = encoder.take_spare_pixels();
        if (pending_ == Pending::halved_bgra) {
            // Read in the order the texture is stored in (RGBA): a software
            // rasteriser copies that as it is and swizzles BGRA texel by texel.
            halve_bgra(bytes, width_, height_, pixels, true);
        } else {
            pixels.assign(bytes.begin(), bytes.end());
        }
    });
    if (!taken && readback_->pending()) {
        // Not read back yet: it is handed over on the next call instead of
        // being replaced, so a slow GPU lowers the stream's rate rather
        // than starving it.
        return {};
    }
    const Pending kind = std::exchange(pending_, Pending::none);
    if (!taken) return {};
    // A full real-time queue drops the frame; the next one follows.
    const auto format = kind == Pending::nv12 ? platform::codec::CpuPixelFormat::nv12 : platform::codec::CpuPixelFormat::bgra;
    return encoder.encode_frame(platform::codec::CpuFrame{format, width_, height_, std::move(pixels)});
}

common::Result<void> ReadbackEncoderFeed::feed(platform::gpu::Device& device,
                                               platform::codec::AVAssetWriterEncoder& encoder,
                                               const platform::gpu::Texture* texture) {
    const common::Result<void> fed = hand_over(encoder);
    if (pending_ != Pending::none) {
        return fed;
    }
    if (texture == nullptr || texture->format() != platform::gpu::PixelFormat::bgra8) {
        return fed;
    }
    const auto config = encoder.config();
    // The encoder works at even sizes only; at exactly its size it converts
    // colours and does not scale.
    const std::uint32_t width = std::max<std::uint32_t>(config.width & ~1U, 2);
    const std::uint32_t height = std::max<std::uint32_t>(config.height & ~1U, 2);
    if (const auto& colour = texture->cleared_colour()) {
        // Every sample is known: nothing to draw, wait for or read.
        pending_ = Pending::one_colour;
        pending_codes_ = metal_engine::nv12_codes_for_clear_colour(*colour);
        width_ = width;
        height_ = height;
        return fed;
    }
    if (!conversion_) {
        // A software rasteriser draws on the CPU too: converting a 1080p
        // program into its 540-line stream that way costs it about five
        // times what reading the BGRA picture back, halving it and letting
        // the encoder convert it does.
        conversion_ = device.is_software() ? Conversion::cpu : Conversion::gpu;
    }
    if (*conversion_ == Conversion::gpu && start_nv12(device, *texture, width, height)) {
        return fed;
    }
    // A software rasteriser pays for a scaling draw on the CPU, at more than
    // reading the whole picture and averaging it while it is copied out;
    // where the picture is exactly twice the stream's size (a 1080p program
    // into its 540-line stream) it is halved that way instead.
    if (device.is_software() && texture->width() == 2 * width && texture->height() == 2 * height) {
        readback_->start(*texture, platform::gpu::PixelFormat::rgba8);
        pending_ = Pending::halved_bgra;
        width_ = width;
        height_ = height;
        return fed;
    }
    // Otherwise read back the small picture only: a 1080p program is a
    // quarter of the bytes at the 960x540 of its stream.
    const platform::gpu::Texture& source = scaled(device, *texture, width, height, true);
    readback_->start(source);
    pending_ = Pending::bgra;
    width_ = source.width();
    height_ = source.height();
    return fed;
}

// One bus: its encoder and the readback that feeds it.
struct MainPreviewStreams::Bus {
    std::unique_ptr<platform::codec::AVAssetWriterEncoder> encoder;
    std::unique_ptr<ReadbackEncoderFeed> readback = std::make_unique<ReadbackEncoderFeed>();

    // Numbers the frames taken from the encoder, across re-creations.
    std::uint64_t sequence = 0;
    // Someone watched this bus when it was last looked at: it is fed.
    bool watched = false;
};

MainPreviewStreams::MainPreviewStreams() = default;
MainPreviewStreams::~MainPreviewStreams() = default;

bool MainPreviewStreams::keep_encoders(EngineState& state, bool wanted, std::pair<std::uint32_t, std::uint32_t> size,
                                       std::uint32_t fps) {
    const bool present = pgm_ || pvw_;
    if (!wanted && !present) {
        return false;
    }
    const bool complete = pgm_ && pgm_->encoder && pvw_ && pvw_->encoder;
    if (complete && size == stream_size_ && fps == stream_fps_) {
        return false;
    }
    stream_size_ = size;
    stream_fps_ = fps;
    // The size "/ws/h264" announces for the stream: even, as 4:2:0 needs, and
    // no wider than a browser's preview pane.
    const auto [width, height] = preview_stream_size_for_composition(size.first, size.second);
    platform::codec::AVAssetWriterEncoderConfig config;
    config.width = width;
    config.height = height;
    config.bitrate = preview_h264_bitrate(width, height);
    config.fps = fps;
    config.keyframe_interval = preview_keyframe_interval_for_screen(kMain);
    config.codec = preview_stream_codec_for_screen(kMain) == EncoderCodec::hevc ? platform::codec::VideoCodec::Hevc
                                                                                : platform::codec::VideoCodec::H264;
    config.realtime = true;
    for (std::unique_ptr<Bus>* bus : {&pgm_, &pvw_}) {
        const std::uint64_t sequence = *bus ? (*bus)->sequence : 0;
        *bus = std::make_unique<Bus>();
        (*bus)->sequence = sequence;
        if (auto encoder = platform::codec::AVAssetWriterEncoder::create(config)) {
            (*bus)->encoder = std::move(*encoder);
        }
    }
    (*state.previews.latest_screen_previews.write())[kMain] = {std::nullopt, std::nullopt};
    state.previews.keyframe_requested_screens.write()->insert(kMain);
    state.previews.mark_h264_screen_stream_reset(kMain);
    return true;
}

void MainPreviewStreams::run(EngineState& state, metal_engine::MetalEngine& renderer,
                             screen_assembly::AsyncBlitLanes& copy_lanes,
                             std::chrono::steady_clock::time_point now, PreviewTick& tick,
                             AtlasTextureCache& atlas_textures) {
    // Program, preview: a bus is read back and encoded only while someone watches it.
    std::pair<bool, bool> watched{false, false};
    {
        const auto subscribers = state.previews.h264_screen_bus_subscribers.read();
        if (const auto main = subscribers->find(kMain); main != subscribers->end()) {
            watched = {main->second.first > 0, main->second.second > 0};
        }
    }
    const bool wanted = watched.first || watched.second;
    const std::uint32_t fps = tick.preview_fps;
    const auto size = *state.compositions.composition_size.read();
    bool changed = keep_encoders(state, wanted, size, fps);

    const bool complete = pgm_ && pgm_->encoder && pvw_ && pvw_->encoder;
    // Taken before this tick's pictures are handed over: a frame the worker
    // finished since the last tick comes alone, where taken afterwards it
    // would often come with the one just handed over, and only the newer of
    // two can be published, leaving viewers a gap to wait out.
    if (complete) {
        auto pgm_frames = pgm_->encoder->get_encoded_frames();
        auto pvw_frames = pvw_->encoder->get_encoded_frames();
        // Both encoders share their settings; the codec text comes from
        // whichever has made its parameter sets, as only a fed one has.
        const platform::codec::AVAssetWriterEncoder& named =
            pgm_->encoder->get_sps_pps() || !pvw_->encoder->get_sps_pps() ? *pgm_->encoder : *pvw_->encoder;
        const std::string codec = webcodecs_codec_string_from_encoder(named, preview_stream_codec_for_screen(kMain));
        {
            auto codecs = state.previews.h264_screen_codecs.write();
            std::string& current = (*codecs)[kMain];
            if (current != codec) {
                current = codec;
                changed = true;
            }
        }
        if (!pgm_frames.empty() || !pvw_frames.empty()) {
            const auto config = pgm_->encoder->config();
            auto program = newest_published_frame(std::move(pgm_frames), config, codec, pgm_->sequence);
            auto preview = newest_published_frame(std::move(pvw_frames), config, codec, pvw_->sequence);
            auto latest = state.previews.latest_screen_previews.write();
            auto& entry = (*latest)[kMain];
            if (program) entry.first = std::move(program);
            if (preview) entry.second = std::move(preview);
            changed = true;
        }
    }
    if (wanted && complete && state.previews.h264_subscribers.load(std::memory_order_relaxed) > 0 &&
        schedule_.due(now, fps)) {
        bool keyframe_due = false;
        {
            auto requested = state.previews.keyframe_requested_screens.write();
            keyframe_due = requested->erase(kMain) > 0;
        }
        platform::gpu::Device& device = renderer.metal_device().device();
        if (watched.first) {
            feed_bus(*pgm_, screen_assembly::kBusPgm, keyframe_due, device, screen_assembly::renderer_pgm_composite_texture(renderer));
        }
        if (watched.second) {
            feed_bus(*pvw_, screen_assembly::kBusPvw, keyframe_due, device, screen_assembly::renderer_pvw_composite_texture(renderer));
        }
    }
    if (complete) {
        // Whatever the schedule: a bus left unwatched stops now.
        if (!watched.first) changed = leave_unwatched(state, *pgm_, screen_assembly::kBusPgm) || changed;
        if (!watched.second) changed = leave_unwatched(state, *pvw_, screen_assembly::kBusPvw) || changed;
    }
    if (tick.atlas_frame_due) {
        offer_atlas_tiles(renderer, copy_lanes, tick, atlas_textures, size);
    }

    tick.h264_changed = tick.h264_changed || changed;
}

void MainPreviewStreams::feed_bus(Bus& bus, std::string_view name, bool keyframe_due, platform::gpu::Device& device,
                                  const screen_assembly::TexturePtr& texture) {
    // A bus that starts being encoded again starts its viewers' decoders
    // with a key frame, as a request does.
    if (keyframe_due || !bus.watched) {
        bus.encoder->force_keyframe();
    }
    if (!bus.watched) {
        std::string message = "[H264] main ";
        message += name;
        message += " has a viewer: read back and encoded";
        common::log_info(message);
        bus.watched = true;
    }
    (void)bus.readback->feed(device, *bus.encoder, texture.get());
}

bool MainPreviewStreams::leave_unwatched(EngineState& state, Bus& bus, std::string_view name) {
    if (!bus.watched) {
        return false;
    }
    bus.watched = false;
    // A readback started for the last viewer would hand its old picture to
    // the next one.
    bus.readback = std::make_unique<ReadbackEncoderFeed>();
    // Nor is its last frame kept for a viewer who comes later: it would
    // follow nothing that viewer has.
    {
        auto latest = state.previews.latest_screen_previews.write();
        auto& entry = (*latest)[kMain];
        (name == screen_assembly::kBusPgm ? entry.first : entry.second).reset();
    }
    std::string message = "[H264] main ";
    message += name;
    message += " has no viewer: no longer read back or encoded";
    common::log_info(message);
    return true;
}

// The atlas copies are not waited for: the atlas stage's own draw, later in
// the tick, runs after them on the GPU. A refused or empty copy only leaves
// the tile out of this tick (the atlas fills it from its last snapshot).
void MainPreviewStreams::offer_atlas_tiles(metal_engine::MetalEngine& renderer,
                                           screen_assembly::AsyncBlitLanes& copy_lanes, PreviewTick& tick,
                                           AtlasTextureCache& atlas_textures,
                                           std::pair<std::uint32_t, std::uint32_t> size) {
    const std::pair<std::string_view, screen_assembly::TexturePtr> buses[] = {
        {screen_assembly::kBusPgm, screen_assembly::renderer_pgm_composite_texture(renderer)},
        {screen_assembly::kBusPvw, screen_assembly::renderer_pvw_composite_texture(renderer)},
    };
    for (const auto& [bus, texture] : buses) {
        if (!texture) continue;
        const std::string key = atlas_snapshot_key(kMain, bus);
        if (!screen_assembly::snapshot_texture_for_atlas(renderer, copy_lanes, *texture, key, atlas_textures)) continue;
        if (const auto cached = atlas_textures.find(key); cached != atlas_textures.end()) {
            tick.atlas_frames.push_back({kMain, std::string(bus), cached->second, size.first, size.second});
        }
    }
}

}  // namespace engine
