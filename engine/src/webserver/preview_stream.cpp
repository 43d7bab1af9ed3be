#include "webserver/preview_stream.hpp"

#include <algorithm>
#include <cmath>

#include "common/text.hpp"
#include "engine_state/compositions.hpp"
#include "engine_state/preview_streams.hpp"
#include "settings/screens.hpp"

namespace webserver {

namespace {

// Sizes are computed in 32-bit floats and rounded half away from zero.
std::uint32_t rounded(float value) {
    const float r = std::round(value);
    return r <= 0.0F ? 0U : static_cast<std::uint32_t>(r);
}

}  // namespace

StreamSize preview_stream_size_for_bounds(std::uint32_t source_width, std::uint32_t source_height,
                                          std::uint32_t bound_width, std::uint32_t bound_height) {
    const auto [bw, bh] = normalize_preview_stream_size(std::max(bound_width, 2U), std::max(bound_height, 2U));
    if (source_width == 0 || source_height == 0) {
        return {bw, bh};
    }
    const float w = static_cast<float>(std::max(source_width, 2U));
    const float h = static_cast<float>(std::max(source_height, 2U));
    const float scale = std::min({static_cast<float>(bw) / w, static_cast<float>(bh) / h, 1.0F});
    return normalize_preview_stream_size(std::max(rounded(w * scale), 2U), std::max(rounded(h * scale), 2U));
}

StreamSize timeline_preview_stream_size_for_composition(std::uint32_t width, std::uint32_t height) {
    return preview_stream_size_for_bounds(width, height, 1280, 720);
}

StreamSize timeline_preview_stream_size_for_screen(const engine::PreviewStreams& previews, const std::string& screen_id,
                                                   std::uint32_t width, std::uint32_t height) {
    std::optional<StreamSize> bounds;
    {
        auto limits = previews.h264_canvas_limits.read();
        if (auto found = limits->find(screen_id); found != limits->end()) {
            bounds = found->second;
        }
    }
    if (bounds) {
        return preview_stream_size_for_bounds(width, height, bounds->first, bounds->second);
    }
    return timeline_preview_stream_size_for_composition(width, height);
}

bool is_internal_preview_screen_id(std::string_view screen_id) {
    return screen_id.starts_with("__timeline_preview_") || screen_id.starts_with("__grid_preview_");
}

StreamSize preview_stream_size_for_screen(const engine::PreviewStreams& previews, const std::string& screen_id,
                                          std::uint32_t composition_width, std::uint32_t composition_height) {
    if (is_internal_preview_screen_id(screen_id)) {
        return timeline_preview_stream_size_for_screen(previews, screen_id, composition_width, composition_height);
    }
    return preview_stream_size_for_composition(composition_width, composition_height);
}

std::string preview_stream_codec_for_screen(const engine::PreviewStreams& previews, const std::string& screen_id) {
    {
        auto codecs = previews.h264_screen_codecs.read();
        if (auto found = codecs->find(screen_id); found != codecs->end()) {
            return found->second;
        }
    }
    // Previews are H.264 here: browsers without a GPU decode it in WebCodecs
    // but not HEVC.
    return engine::default_webcodecs_codec_for_encoder_codec(engine::EncoderCodec::h264);
}

std::uint32_t preview_stream_framerate_for_state(const engine::Compositions& compositions) {
    const double fps = *compositions.composition_fps.read();
    const double rate = std::fmax(fps, 1.0);  // NaN gives 1
    if (!std::isfinite(rate)) {
        return 30;
    }
    return static_cast<std::uint32_t>(std::clamp(std::round(rate), 1.0, 30.0));
}

bool is_disallowed_multiviewer_bus(std::string_view screen_id, std::string_view bus) {
    return settings::is_multiviewer_screen_id(screen_id) &&
           common::ascii_equals_ignore_case(common::trim_unicode_whitespace(bus), "pvw");
}

}  // namespace webserver
