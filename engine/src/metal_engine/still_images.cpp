// Still pictures: queued for the decode workers on the frame loop's thread,
// uploaded into textures a few per render, and the size of every kind of
// media the engine knows.
#include <algorithm>
#include <cctype>

#include "common/logging.hpp"
#include "metal_engine/metal_engine.hpp"
#include "metal_engine/render_state.hpp"
#include "platform/image/image.hpp"

namespace metal_engine {

namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

bool is_pdf_path(std::string_view path) {
    if (path.size() < 4) return false;
    std::string tail(path.substr(path.size() - 4));
    std::ranges::transform(tail, tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".pdf";
}

std::int64_t whole_ms(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

std::string too_large_text(std::uint32_t width, std::uint32_t height, std::uint32_t max_side_px) {
    return "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
           ", larger than the largest texture (" + std::to_string(max_side_px) + ")";
}

}  // namespace

common::Result<DecodedImageData> decode_image_to_bgra(const std::string& media_id, const std::string& file_path,
                                                      std::uint32_t max_side_px, const PdfPages& pdf,
                                                      std::vector<std::uint8_t> storage) {
    if (is_pdf_path(file_path)) {
        const auto page = parse_page_media_id(media_id);
        return pdf.render_pdf_page(file_path, page ? page->second - 1 : 0);
    }
    auto picture = platform::image::read_image_rgba8(file_path, max_side_px, std::move(storage));
    if (!picture) return common::fail("Failed to load image '" + file_path + "': " + picture.error());
    return DecodedImageData{std::move(picture->pixels), picture->width_px, picture->height_px,
                            DecodedImageData::Order::rgba};
}

common::Result<void> MetalEngine::load_image(const std::string& media_id, const std::string& file_path,
                                             std::chrono::steady_clock::time_point now) {
    RenderState& state = *state_;
    state.image_request_generations[media_id] = state.next_image_request_generation++;
    if (state.images.contains(media_id) || state.pending_image_loads.contains(media_id)) return {};

    // The size is known before the decode, and a picture no texture can hold
    // is refused here, before a worker spends memory on its pixels.
    if (is_pdf_path(file_path)) {
        if (auto info = state.pdf_pages->get_pdf_info(file_path)) {
            state.image_dimensions[media_id] = {info->width, info->height};
        }
    } else if (auto size = platform::image::read_image_size(file_path)) {
        if (size->width_px > state.max_image_side_px || size->height_px > state.max_image_side_px) {
            return common::fail("Failed to load image '" + file_path +
                                "': " + too_large_text(size->width_px, size->height_px, state.max_image_side_px));
        }
        state.image_dimensions[media_id] = {size->width_px, size->height_px};
    }

    const std::uint64_t sequence = state.next_image_job_seq++;
    state.pending_image_loads[media_id] = sequence;
    const auto forget = [&] {
        state.pending_image_loads.erase(media_id);
        state.image_dimensions.erase(media_id);
    };
    if (!state.image_workers || state.image_workers->worker_count() == 0) {
        forget();
        return common::fail("No still-image decode workers are available");
    }
    const std::size_t worker = state.next_image_worker % state.image_workers->worker_count();
    state.next_image_worker = (state.next_image_worker + 1) % state.image_workers->worker_count();
    if (auto queued = state.image_workers->submit(worker, ImageLoadJob{media_id, file_path, now, sequence}); !queued) {
        forget();
        return common::fail("Failed to queue image load '" + file_path + "': " + queued.error());
    }
    return {};
}

void MetalEngine::process_pending_image_loads(std::chrono::steady_clock::time_point now) {
    RenderState& state = *state_;
    if (state.image_workers && state.ready_image_results.size() < ImageDecodeWorkers::kMaxWaitingResults) {
        // Taken up to the workers' own bound, so the results a slow render
        // leaves behind stay bounded too.
        for (auto& result : state.image_workers->take_results(ImageDecodeWorkers::kMaxWaitingResults -
                                                              state.ready_image_results.size())) {
            state.ready_image_results.push_back(std::move(result));
        }
    }
    std::size_t budget = image_upload_budget(state.ready_image_results.size());
    while (budget > 0 && !state.ready_image_results.empty()) {
        ImageDecodeResult result = std::move(state.ready_image_results.front());
        state.ready_image_results.pop_front();
        const auto pending = state.pending_image_loads.find(result.media_id);
        // Unloaded, or loaded again since: a newer job's result counts.
        if (pending == state.pending_image_loads.end() || pending->second != result.sequence) continue;
        state.pending_image_loads.erase(pending);
        --budget;
        const auto total = std::max(now - result.requested_at, std::chrono::steady_clock::duration::zero());
        const auto decode = result.decode_duration;
        const auto queue = std::max(total - decode, std::chrono::steady_clock::duration::zero());
        if (!result.outcome) {
            state.image_dimensions.erase(result.media_id);
            common::log_error("[Image] Decode failed for " + result.media_id + ": " + result.outcome.error());
            continue;
        }
        const std::uint32_t width = result.outcome->width;
        const std::uint32_t height = result.outcome->height;
        if (auto uploaded = upload_decoded_image(result.media_id, std::move(*result.outcome)); !uploaded) {
            common::log_error("[Image] Failed GPU upload for " + result.media_id + ": " + uploaded.error());
            continue;
        }
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        if (whole_ms(total) > 249) {
            common::log_warn("[Image] Slow load id='" + result.media_id + "' " + size +
                             " total=" + std::to_string(whole_ms(total)) + "ms decode=" +
                             std::to_string(whole_ms(decode)) + "ms queue=" + std::to_string(whole_ms(queue)) + "ms");
        } else {
            common::log_info("[Image] Loaded: " + result.media_id + " (" + size + ", " +
                             std::to_string(whole_ms(total)) + "ms)");
        }
    }
}

common::Result<void> MetalEngine::upload_decoded_image(const std::string& media_id, DecodedImageData data) {
    RenderState& state = *state_;
    const std::size_t row_bytes = static_cast<std::size_t>(data.width) * 4;
    if (data.width == 0 || data.height == 0 || data.pixels.size() != row_bytes * data.height) {
        return common::fail("Failed to upload image: " + std::to_string(data.pixels.size()) + " bytes for " +
                            std::to_string(data.width) + "x" + std::to_string(data.height) + " pixels");
    }
    if (data.width > state.max_image_side_px || data.height > state.max_image_side_px) {
        return common::fail("Failed to upload image: " + too_large_text(data.width, data.height, state.max_image_side_px));
    }
    auto texture = platform::gpu::Texture::create(
        state.device->device(), data.width, data.height,
        data.order == DecodedImageData::Order::rgba ? platform::gpu::PixelFormat::rgba8
                                                    : platform::gpu::PixelFormat::bgra8);
    if (!texture) return common::fail(texture.error());
    if (auto filled = state.image_upload.upload(**texture, data.pixels); !filled) return common::fail(filled.error());
    state.images[media_id] = LoadedImage{std::move(*texture), data.width, data.height};
    state.image_dimensions.erase(media_id);
    // The bytes are in the texture now; the buffer serves the next decode.
    state.pixel_buffers->give_back(std::move(data.pixels));
    return {};
}

void MetalEngine::unload_image(const std::string& media_id) {
    RenderState& state = *state_;
    state.images.erase(media_id);
    state.image_dimensions.erase(media_id);
    state.pending_image_loads.erase(media_id);
    state.image_request_generations.erase(media_id);
}

platform::gpu::TexturePtr MetalEngine::loaded_image(std::string_view media_id) const {
    const auto found = state_->images.find(std::string(media_id));
    return found == state_->images.end() ? nullptr : found->second.texture;
}

std::optional<std::uint64_t> MetalEngine::image_request_generation(std::string_view media_id) const {
    const auto found = state_->image_request_generations.find(std::string(media_id));
    if (found == state_->image_request_generations.end()) return std::nullopt;
    return found->second;
}

std::optional<Size> MetalEngine::get_media_dimensions(std::string_view media_id,
                                                      const LiveLayerResolutions& managers) const {
    const RenderState& state = *state_;
    const std::string id(media_id);
    if (state.videos.contains(id)) {
        // A clip answers for its id even before its first frame gives a size.
        const auto frame = state.current_frames.find(id);
        if (frame == state.current_frames.end()) return Size{0, 0};
        return Size{frame->second.width, frame->second.height};
    }
    if (const auto image = state.images.find(id); image != state.images.end()) {
        return Size{image->second.width, image->second.height};
    }
    if (const auto known = state.image_dimensions.find(id); known != state.image_dimensions.end()) {
        return known->second;
    }
    if (const auto session = get_capture_session_for_id(id)) return session->frame_size();
    const auto texture_size = [&](const platform::gpu::TexturePtr& texture) -> std::optional<Size> {
        if (!texture || texture->width() == 0 || texture->height() == 0) return std::nullopt;
        return Size{texture->width(), texture->height()};
    };
    for (const auto* slots : {&state.ndi_textures, &state.syphon_textures}) {
        if (const auto found = slots->find(id); found != slots->end()) {
            if (auto size = texture_size(found->second)) return size;
        }
    }
    if (const auto planes = state.orvane_display_nv12_textures.find(id);
        planes != state.orvane_display_nv12_textures.end()) {
        if (auto size = texture_size(planes->second.y)) return size;
    }
    if (const auto found = state.orvane_display_textures.find(id); found != state.orvane_display_textures.end()) {
        if (auto size = texture_size(found->second)) return size;
    }
    const auto ask = [&](const LiveLayerResolution& manager) -> std::optional<Size> {
        if (!manager) return std::nullopt;
        auto size = manager(id);
        if (!size || size->first == 0 || size->second == 0) return std::nullopt;
        return size;
    };
    if (auto size = ask(managers.desktop_capture)) return size;
    if (auto size = get_airplay_resolution(id)) return size;
    for (const auto* manager : {&managers.ndi, &managers.syphon, &managers.orvane_display}) {
        if (auto size = ask(*manager)) return size;
    }
    return std::nullopt;
}

}  // namespace metal_engine
