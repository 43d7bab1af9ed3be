#pragma once
// The layout decoded video is requested in (from the HDR switches), the
// process-wide record of the layout in use, the per-output colour store, and
// how a decoded picture's colour description is resolved.
#include <cstdint>
#include <optional>

#include "metal_engine/video/video_frame.hpp"

namespace metal_engine::video {

// Read once per process.
bool hdr_video_render_enabled();
bool hdr_video_prefer_yuv_enabled();
bool prores_native_yuv_enabled();

// The sentinel for "no format chosen yet" is 255: every other byte outside
// 0..2 would do, but one value in every place keeps the store's readers honest.
inline constexpr std::uint8_t kNoActiveVideoOutputFormat = 255;

VideoOutputPixelFormat preferred_video_output_pixel_format();
// When none was stored yet, stores and returns the preferred format.
VideoOutputPixelFormat active_video_output_pixel_format();
void set_active_video_output_pixel_format(VideoOutputPixelFormat format);
// For tests: forget the stored format.
void reset_active_video_output_pixel_format_for_tests();

// Colour per live video output, keyed by the output's identity; 0 is no output.
void set_video_output_color_metadata(std::uintptr_t output, VideoColorPrimaries primaries,
                                     VideoTransferCharacteristic transfer);
void clear_video_output_color_metadata(std::uintptr_t output);
VideoColorMetadata video_output_color_metadata(std::uintptr_t output);

enum class Rgba16TransferMode : std::uint8_t { Metadata = 0, ForceLinear = 1, Auto = 2 };
// Computed from the environment as given (not cached); rgba16_transfer_mode caches it.
Rgba16TransferMode rgba16_transfer_mode_from_environment();
Rgba16TransferMode rgba16_transfer_mode();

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
                                                   double timestamp);

}  // namespace metal_engine::video
