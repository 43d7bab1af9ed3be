#pragma once
// Where the renderer finds the picture of a video or live source by media id.
// The decoders' uploads sit behind this; a source with no picture yet answers
// nothing and its layer is skipped for the frame.
#include <optional>
#include <string>

#include "platform/gpu/gpu.hpp"

namespace metal_engine {

class VideoTextureProvider {
public:
    virtual ~VideoTextureProvider() = default;
    virtual std::optional<platform::gpu::TexturePtr> current_texture(const std::string& media_id) = 0;
    // The video's opacity (1 when it has none of its own).
    virtual float video_opacity(const std::string& /*media_id*/) { return 1.0f; }
};

}  // namespace metal_engine
