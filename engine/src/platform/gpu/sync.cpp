#include <string>

#include "common/logging.hpp"
#include "platform/gpu/gl.hpp"

namespace platform::gpu {

Fence::Fence() : sync_(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) {}

Fence::~Fence() {
    if (sync_ != nullptr) {
        glDeleteSync(static_cast<GLsync>(sync_));
    }
}

bool Fence::is_signalled() const {
    GLint status = GL_UNSIGNALED;
    glGetSynciv(static_cast<GLsync>(sync_), GL_SYNC_STATUS, 1, nullptr, &status);
    return status == GL_SIGNALED;
}

bool Fence::wait_unlogged(std::chrono::milliseconds timeout) const {
    const auto nanoseconds = static_cast<GLuint64>(std::chrono::nanoseconds(timeout).count());
    const GLenum result = glClientWaitSync(static_cast<GLsync>(sync_), GL_SYNC_FLUSH_COMMANDS_BIT, nanoseconds);
    return result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
}

bool Fence::wait(std::chrono::milliseconds timeout) const {
    if (wait_unlogged(timeout)) {
        return true;
    }
    if (common::should_emit_throttled_log("gpu.fence_timeout", std::chrono::seconds(1))) {
        common::log_warn("[GPU] ⚠ GPU work did not complete within " + std::to_string(timeout.count()) + " ms");
    }
    return false;
}

GpuTimer::GpuTimer() {
    glCreateQueries(GL_TIMESTAMP, 2, queries_);
}

GpuTimer::~GpuTimer() {
    glDeleteQueries(2, queries_);
}

void GpuTimer::begin() {
    glQueryCounter(queries_[0], GL_TIMESTAMP);
}

void GpuTimer::end() {
    glQueryCounter(queries_[1], GL_TIMESTAMP);
}

std::optional<double> GpuTimer::elapsed_ms() const {
    const auto interval = interval_secs();
    if (!interval) {
        return std::nullopt;
    }
    return interval->second >= interval->first ? (interval->second - interval->first) * 1.0e3 : 0.0;
}

std::optional<std::pair<double, double>> GpuTimer::interval_secs() const {
    GLint available = 0;
    glGetQueryObjectiv(queries_[1], GL_QUERY_RESULT_AVAILABLE, &available);
    if (available == 0) {
        return std::nullopt;
    }
    GLuint64 start = 0;
    GLuint64 end = 0;
    glGetQueryObjectui64v(queries_[0], GL_QUERY_RESULT, &start);
    glGetQueryObjectui64v(queries_[1], GL_QUERY_RESULT, &end);
    return std::pair{static_cast<double>(start) / 1.0e9, static_cast<double>(end) / 1.0e9};
}

PboReadback::~PboReadback() {
    if (buffer_ != 0) {
        glDeleteBuffers(1, &buffer_);
    }
}

void PboReadback::start(const Texture& texture) { start(texture, texture.format()); }

void PboReadback::start(const Texture& texture, PixelFormat transfer) {
    if (bytes_per_pixel(transfer) != bytes_per_pixel(texture.format())) {
        transfer = texture.format();
    }
    const std::size_t size = static_cast<std::size_t>(texture.width()) * texture.height() *
                             bytes_per_pixel(texture.format());
    if (buffer_ == 0 || size != size_bytes_) {
        if (buffer_ != 0) {
            glDeleteBuffers(1, &buffer_);
        }
        glCreateBuffers(1, &buffer_);
        glNamedBufferStorage(buffer_, static_cast<GLsizeiptr>(size), nullptr, GL_MAP_READ_BIT);
        size_bytes_ = size;
        ++buffers_made_;
    }
    const auto format = detail::gl_format(transfer);
    detail::set_tight_pixel_store();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    glGetTextureImage(texture.gl_name(), 0, format.transfer_format, format.transfer_type,
                      static_cast<GLsizei>(size), nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    fence_.emplace();
    glFlush();
    ++started_count_;
}

bool PboReadback::map_into(const std::function<void(std::span<const std::uint8_t>)>& use) {
    fence_.reset();
    const void* mapped = glMapNamedBufferRange(buffer_, 0, static_cast<GLsizeiptr>(size_bytes_), GL_MAP_READ_BIT);
    if (mapped == nullptr) {
        return false;
    }
    use(std::span(static_cast<const std::uint8_t*>(mapped), size_bytes_));
    glUnmapNamedBuffer(buffer_);
    return true;
}

std::optional<std::vector<std::uint8_t>> PboReadback::take(std::chrono::milliseconds timeout) {
    if (!fence_ || !fence_->wait(timeout)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> pixels;
    const bool mapped = map_into([&](std::span<const std::uint8_t> bytes) { pixels.assign(bytes.begin(), bytes.end()); });
    if (!mapped) {
        return std::nullopt;
    }
    return pixels;
}

bool PboReadback::take_into(std::chrono::milliseconds timeout,
                            const std::function<void(std::span<const std::uint8_t>)>& use) {
    if (!fence_) {
        return false;
    }
    // The status query costs no flush and no wait, so a finished copy is
    // taken at once and only an unfinished one waits.
    if (!fence_->is_signalled() && (timeout.count() <= 0 || !fence_->wait_unlogged(timeout))) {
        return false;
    }
    return map_into(use);
}

void InflightQueue::throttle(std::chrono::milliseconds timeout) {
    std::erase_if(fences_, [](const auto& fence) { return fence->is_signalled(); });
    while (fences_.size() >= max_inflight_) {
        // A time-out is logged by the fence; the oldest is dropped anyway so a
        // stuck GPU slows the loop down but never stops it.
        fences_.front()->wait(timeout);
        fences_.erase(fences_.begin());
    }
}

void InflightQueue::push(std::unique_ptr<Fence> fence) {
    if (fence) {
        fences_.push_back(std::move(fence));
    }
}

}  // namespace platform::gpu
