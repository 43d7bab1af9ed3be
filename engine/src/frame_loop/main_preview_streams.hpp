#pragma once
// The main screen's program and preview as encoded streams for "/ws/h264".
// While a client watches "main", each bus is read back from the GPU and
// handed to its encoder at the preview frame rate; the newest encoded frame
// of each bus is left in the engine state. While a client watches the
// atlas, both buses are also offered to it as tiles. The loop wakes the
// stream clients once per tick, after the atlas, when anything changed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "engine_state/previews.hpp"
#include "metal_engine/nv12_converter.hpp"
#include "screen_assembly/atlas_layout.hpp"

namespace metal_engine {
class MetalEngine;
}
namespace platform::gpu {
class Device;
class PboReadback;
}
namespace platform::codec {
class AVAssetWriterEncoder;
struct AVAssetWriterEncoderConfig;
struct EncodedFrame;
}
namespace webrtc {
struct EncodedFrame;
}
namespace screen_assembly {
class AsyncBlitLanes;
}

namespace engine {

struct EngineState;

// The atlas snapshot of each bus by key ("__atlas_main_pgm"), kept by the
// atlas stage and filled by the stages that offer tiles.
using AtlasTextureCache = std::unordered_map<std::string, std::shared_ptr<platform::gpu::Texture>>;

// What the preview stages of one tick share, worked out before the first.
struct PreviewTick {
    std::uint32_t preview_fps = 30;
    // Someone watches a screen stream or the atlas.
    bool encode_previews = false;
    bool atlas_active = false;
    // Taken (and cleared) from the state's request when previews are encoded.
    bool atlas_keyframe_due = false;
    // The atlas is drawn and encoded on this tick: at the preview rate it
    // announces, like the screen streams, not at the loop's.
    bool atlas_frame_due = false;
    std::vector<screen_assembly::AtlasSourceFrame> atlas_frames;
    // Something a stream client sees changed: the loop wakes them once.
    bool h264_changed = false;
};

PreviewTick prepare_preview_tick(EngineState& state);

// "__atlas_{screen}_{bus}".
std::string atlas_snapshot_key(std::string_view screen_id, std::string_view bus);

// Rounded, within 1..30; 30 when the rate is not a positive finite number.
std::uint32_t preview_stream_target_fps_from_composition(double fps);
// 4 Mbit/s from 921,600 pixels, 2.8 Mbit/s from 518,400, else 1.8 Mbit/s.
std::uint32_t preview_h264_bitrate(std::uint32_t width, std::uint32_t height);
// Six times the larger of twice the preview rate of that size and a base
// that grows with the atlas (7 Mbit/s up to 20 Mbit/s from 8,294,400
// pixels): the atlas carries several screens in one picture. Saturating.
std::uint32_t preview_h264_atlas_bitrate(std::uint32_t width, std::uint32_t height);

// For H.264 the text built from the encoder's SPS once it has one; the
// codec's default text otherwise.
std::string webcodecs_codec_string_from_encoder(const platform::codec::AVAssetWriterEncoder& encoder,
                                                EncoderCodec codec);
// The encoder's frame as the stream clients read it.
webrtc::EncodedFrame published_frame(platform::codec::EncodedFrame frame,
                                     const platform::codec::AVAssetWriterEncoderConfig& config,
                                     const std::string& codec, std::uint64_t sequence);
// The newest of the frames just taken from an encoder, none when there are
// none. `sequence` counts every frame taken, so the newest carries its place
// in the stream and the frames it replaces leave a gap the senders see.
std::optional<webrtc::EncodedFrame> newest_published_frame(std::vector<platform::codec::EncodedFrame> frames,
                                                          const platform::codec::AVAssetWriterEncoderConfig& config,
                                                          const std::string& codec, std::uint64_t& sequence);

// Tightly packed BGRA `source` of 2 * width x 2 * height into `halved` at
// width x height, each texel the rounded mean of the 2x2 it covers (what a
// linear blit to exactly half the size gives). With `swap_red_blue` the
// first and third channel trade places on the way (RGBA in, BGRA out). A
// source too small for that leaves `halved` sized but unfilled.
void halve_bgra(std::span<const std::uint8_t> source, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t>& halved, bool swap_red_blue = false);

// Feeds an encoder without making the loop wait for the GPU: each call
// hands the encoder the frame prepared on the previous call and prepares
// this call's texture (a readback the GPU has not finished is kept for the
// next call and nothing new starts). Only what the encoder takes is read
// back: on a GPU, the picture converted there to NV12 at the encoder's
// size; on a software rasteriser (or should the conversion not compile), the
// BGRA picture at the encoder's size, or at twice it and halved as it is
// copied out, which the encoder converts. A texture known to be one colour
// is not read back at all.
class ReadbackEncoderFeed {
public:
    // Where the picture becomes the encoder's samples.
    enum class Conversion : std::uint8_t { gpu, cpu };

    // On the GPU unless it is a software rasteriser.
    ReadbackEncoderFeed();
    explicit ReadbackEncoderFeed(Conversion conversion);
    ~ReadbackEncoderFeed();
    ReadbackEncoderFeed(const ReadbackEncoderFeed&) = delete;
    ReadbackEncoderFeed& operator=(const ReadbackEncoderFeed&) = delete;

    // A null texture, or one not in 8-bit BGRA, prepares nothing. The
    // error is the encoder's refusal of the previous frame.
    common::Result<void> feed(platform::gpu::Device& device, platform::codec::AVAssetWriterEncoder& encoder,
                              const platform::gpu::Texture* texture);

    // Readbacks started so far: what shows whether a picture was read back.
    std::uint64_t readbacks_started() const;

private:
    // What the next call hands over.
    enum class Pending : std::uint8_t { none, bgra, halved_bgra, nv12, one_colour };

    common::Result<void> hand_over(platform::codec::AVAssetWriterEncoder& encoder);
    bool start_nv12(platform::gpu::Device& device, const platform::gpu::Texture& texture, std::uint32_t width,
                    std::uint32_t height);
    // Halved with linear blits while more than twice the size asked for;
    // then, when `exact`, drawn at exactly that size.
    const platform::gpu::Texture& scaled(platform::gpu::Device& device, const platform::gpu::Texture& texture,
                                         std::uint32_t width, std::uint32_t height, bool exact);

    std::optional<Conversion> conversion_;
    std::unique_ptr<platform::gpu::PboReadback> readback_;
    // The halved copies, then the encoder-size one; each made anew when its
    // size changes.
    std::vector<std::shared_ptr<platform::gpu::Texture>> steps_;
    std::unique_ptr<metal_engine::Nv12Converter> nv12_converter_;
    std::shared_ptr<platform::gpu::Texture> nv12_target_;
    // The conversion did not compile: the CPU conversion serves instead.
    bool nv12_unavailable_ = false;
    Pending pending_ = Pending::none;
    metal_engine::Nv12Codes pending_codes_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// When the encoders are fed: at the preview rate, not at the loop's, so a
// 60 fps composition does not double the stream's bit rate. A late tick
// feeds once and the schedule restarts from it rather than bursting.
class PreviewFeedSchedule {
public:
    using Clock = std::chrono::steady_clock;
    bool due(Clock::time_point now, std::uint32_t fps);

private:
    std::optional<Clock::time_point> next_;
};

class MainPreviewStreams {
public:
    MainPreviewStreams();
    ~MainPreviewStreams();
    MainPreviewStreams(const MainPreviewStreams&) = delete;
    MainPreviewStreams& operator=(const MainPreviewStreams&) = delete;

    void run(EngineState& state, metal_engine::MetalEngine& renderer, screen_assembly::AsyncBlitLanes& copy_lanes,
             std::chrono::steady_clock::time_point now, PreviewTick& tick, AtlasTextureCache& atlas_textures);

private:
    struct Bus;
    bool keep_encoders(EngineState& state, bool wanted, std::pair<std::uint32_t, std::uint32_t> size,
                       std::uint32_t fps);
    static void feed_bus(Bus& bus, std::string_view name, bool keyframe_due, platform::gpu::Device& device,
                         const std::shared_ptr<platform::gpu::Texture>& texture);
    // True when the bus was watched until now.
    static bool leave_unwatched(EngineState& state, Bus& bus, std::string_view name);
    static void offer_atlas_tiles(metal_engine::MetalEngine& renderer, screen_assembly::AsyncBlitLanes& copy_lanes,
                                  PreviewTick& tick,
                                  AtlasTextureCache& atlas_textures, std::pair<std::uint32_t, std::uint32_t> size);

    std::unique_ptr<Bus> pgm_;
    std::unique_ptr<Bus> pvw_;
    std::pair<std::uint32_t, std::uint32_t> stream_size_{};
    std::uint32_t stream_fps_ = 0;
    PreviewFeedSchedule schedule_;
};

}  // namespace engine
