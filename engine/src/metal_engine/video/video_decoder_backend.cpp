#include "metal_engine/video/video_decoder_backend.hpp"

namespace metal_engine::video {

VideoDecoderBackend VideoDecoderBackend::av_foundation(std::unique_ptr<MetalVideoDecoder> decoder) {
    return VideoDecoderBackend(std::move(decoder));
}

}  // namespace metal_engine::video
