#pragma once
// The layout decoded video is requested in (from the HDR switches), the
// record of the layout in use and the per-output colour, and how a decoded
// picture's colour description is resolved.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "metal_engine/video/video_frame.hpp"
#include "metal_engine/video/video_switches.hpp"

namespace metal_engine::video {

// The sentinel for "no format chosen yet" is 255: every other byte outside
// 0..2 would do, but one value in every place keeps the store's readers honest.
inline constexpr std::uint8_t kNoActiveVideoOutputFormat = 255;

// One per decoder factory, shared with the decoders it makes: their threads
// record each picture's layout here and read the half-float transfer. Nothing
// in the engine reads the recorded layout or the output colours back yet.
class VideoOutputFormat {
public:
    // `planar_yuv_accepted`: whoever takes the decoded pictures converts the
    // decoder's own Y'CbCr planes on the GPU, so 8-bit colour pictures may
    // come as those planes instead.
    explicit VideoOutputFormat(const VideoSwitches& switches, bool planar_yuv_accepted = false);
    VideoOutputFormat(const VideoOutputFormat&) = delete;
    VideoOutputFormat& operator=(const VideoOutputFormat&) = delete;

    VideoOutputPixelFormat preferred_pixel_format() const { return preferred_; }
    Rgba16TransferMode rgba16_transfer_mode() const { return rgba16_transfer_mode_; }
    bool planar_yuv_accepted() const { return planar_yuv_accepted_; }
    // What 8-bit pictures are asked of the readers: the decoder's own planes
    // where they are accepted, else RGBA8, the byte order the textures they
    // are uploaded into store.
    platform::av::PictureFormat eight_bit_picture_format() const;

    // When none was recorded yet, records and returns the preferred format.
    VideoOutputPixelFormat active_pixel_format();
    void set_active_pixel_format(VideoOutputPixelFormat format);

    // Colour per live video output, keyed by the output's identity; 0 is no output.
    void set_output_color_metadata(std::uintptr_t output, VideoColorPrimaries primaries,
                                   VideoTransferCharacteristic transfer);
    void clear_output_color_metadata(std::uintptr_t output);
    VideoColorMetadata output_color_metadata(std::uintptr_t output) const;

private:
    const VideoOutputPixelFormat preferred_;
    const Rgba16TransferMode rgba16_transfer_mode_;
    const bool planar_yuv_accepted_;
    std::atomic<std::uint8_t> active_{kNoActiveVideoOutputFormat};
    mutable std::mutex colors_mutex_;
    std::map<std::uintptr_t, VideoColorMetadata> colors_;
};

// BGRA8 without HDR video, else the YUV layout when preferred, else half floats.
VideoOutputPixelFormat preferred_video_output_pixel_format(const VideoSwitches& switches);

// Each field from the frame, else the source; PQ/HLG without primaries are
// BT.2020; half-float pictures in ForceLinear mode are linear; what is left
// unknown becomes sRGB transfer and BT.709 primaries (BT.2020 for PQ/HLG).
VideoColorMetadata resolve_video_color_metadata(VideoColorMetadata frame, VideoColorMetadata source,
                                                VideoOutputPixelFormat kind, Rgba16TransferMode mode);

// The colour a picture's stream states, as the parsers read it.
VideoColorMetadata picture_color_metadata(const platform::av::Picture& picture);

// A decoded picture as a frame with its resolved colour: the counterpart of
// the pixel-buffer import. Records the picture's layout as the active one.
std::optional<VideoFrame> video_frame_from_picture(platform::av::Picture picture, VideoColorMetadata source,
                                                   double timestamp, VideoOutputFormat& format);

}  // namespace metal_engine::video
