#pragma once
// Crossfades a video's previous decoded frame into its current one for
// slow-motion programme layers. One output texture per video, reused every
// frame and recreated when the frame size changes.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/result.hpp"
#include "metal_engine/metal_device.hpp"

namespace metal_engine {

class FrameBlender {
public:
    static common::Result<std::unique_ptr<FrameBlender>> create(std::shared_ptr<MetalDevice> device);

    // factor 0 shows the previous frame, 1 the current; a positive softness
    // eases the factor through smoothstep.
    std::optional<platform::gpu::TexturePtr> blend(const std::string& video_id, const platform::gpu::Texture& previous,
                                         const platform::gpu::Texture& current, float factor, float softness);
    std::optional<platform::gpu::TexturePtr> output_for(const std::string& video_id) const;
    void remove_video(const std::string& video_id);
    void cleanup_unused(const std::unordered_set<std::string>& video_ids);

private:
    FrameBlender(std::shared_ptr<MetalDevice> device, platform::gpu::Pipeline pipeline)
        : device_(std::move(device)), pipeline_(std::move(pipeline)) {}
    std::shared_ptr<MetalDevice> device_;
    platform::gpu::Pipeline pipeline_;
    std::unordered_map<std::string, platform::gpu::TexturePtr> outputs_;
};

// Blend factor from a frame jump: t is the time since the jump over the
// frame's duration at this speed; the first `hold` of it shows the previous
// frame alone.
float frame_blend_factor(double seconds_since_jump, double previous_timestamp, double new_timestamp,
                         float playback_speed, float hold);

}  // namespace metal_engine
