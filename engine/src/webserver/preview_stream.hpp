#pragma once
// What a "/ws/h264" subscription announces before its first picture: the
// stream's frame size, the WebCodecs codec string and the frame rate. Every
// size returned is even and at least 2 in both dimensions.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine_state/previews.hpp"

namespace engine {
struct Compositions;
struct PreviewStreams;
}  // namespace engine

namespace webserver {

using StreamSize = std::pair<std::uint32_t, std::uint32_t>;  // width, height

// Width clamped to 160..1920, height to 90..1080, each made even.
using engine::normalize_preview_stream_size;
// The source fitted into the bounds, never enlarged.
StreamSize preview_stream_size_for_bounds(std::uint32_t source_width, std::uint32_t source_height,
                                          std::uint32_t bound_width, std::uint32_t bound_height);
// 360, 540, 720 or 1080 lines by the composition height, at most 1280 wide:
// the size the main screen's encoders work at.
using engine::preview_stream_size_for_composition;
StreamSize timeline_preview_stream_size_for_composition(std::uint32_t width, std::uint32_t height);
StreamSize timeline_preview_stream_size_for_screen(const engine::PreviewStreams& previews, const std::string& screen_id,
                                                   std::uint32_t width, std::uint32_t height);
StreamSize preview_stream_size_for_screen(const engine::PreviewStreams& previews, const std::string& screen_id,
                                          std::uint32_t composition_width, std::uint32_t composition_height);
// The codec string the screen's encoder derived from its SPS; an H.264
// default until the first key frame has been encoded.
std::string preview_stream_codec_for_screen(const engine::PreviewStreams& previews, const std::string& screen_id);
// The composition rate rounded and clamped to 1..30; 30 when not finite.
std::uint32_t preview_stream_framerate_for_state(const engine::Compositions& compositions);

// Ids of the timeline and grid editors' own preview screens.
bool is_internal_preview_screen_id(std::string_view screen_id);
// Multiviewer screens (settings::is_multiviewer_screen_id) have a program bus only.
bool is_disallowed_multiviewer_bus(std::string_view screen_id, std::string_view bus);

}  // namespace webserver
