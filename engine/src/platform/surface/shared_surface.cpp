#include "platform/surface/shared_surface.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::surface {
namespace {

constexpr std::uint32_t kMagic = 0x4F565346;  // "OVSF"
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kPixelOffset = 64;

struct Header {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t format;
    std::uint32_t bytes_per_row;
    std::uint64_t sequence;  // odd while a frame is being written
    // Added in the header's spare bytes, so readers that know only the
    // fields above read the segment as before.
    std::uint64_t reader_seen_ns;  // steady clock of a reader's last look
    std::uint32_t behind;          // 1 while the frame is older than the owner's newest
};
static_assert(sizeof(Header) <= kPixelOffset);

std::atomic_ref<std::uint64_t> sequence_of(void* mapping) {
    return std::atomic_ref<std::uint64_t>(static_cast<Header*>(mapping)->sequence);
}

std::atomic_ref<std::uint64_t> reader_seen_of(void* mapping) {
    return std::atomic_ref<std::uint64_t>(static_cast<Header*>(mapping)->reader_seen_ns);
}

std::atomic_ref<std::uint32_t> behind_of(void* mapping) {
    return std::atomic_ref<std::uint32_t>(static_cast<Header*>(mapping)->behind);
}

std::uint64_t steady_ns(std::chrono::steady_clock::time_point time) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

std::string errno_text() {
    return std::strerror(errno);
}

}  // namespace

// Names of the segments the registry's surfaces made, and when each was
// dropped (if it was). Shared with the surfaces, which mark their drop in it
// even when they outlive the registry.
struct SurfaceRegistry::State {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::optional<std::chrono::steady_clock::time_point>>> segments;
    // Ids start from a per-process base so that two engines rarely meet;
    // creation still refuses an existing name and tries the next id.
    std::uint32_t next_id = (static_cast<std::uint32_t>(::getpid()) & 0xFFFFu) * 4096u + 1u;

    void sweep(std::chrono::steady_clock::time_point now) {
        std::erase_if(segments, [&](const auto& entry) {
            if (entry.second && now - *entry.second >= kRetiredSurfaceGrace) {
                ::shm_unlink(entry.first.c_str());
                return true;
            }
            return false;
        });
    }

    std::uint32_t next_candidate_id() {
        std::uint32_t id = next_id++;
        return id == 0 ? next_id++ : id;
    }
};

SurfaceRegistry::SurfaceRegistry() : state_(std::make_shared<State>()) {}

SurfaceRegistry::~SurfaceRegistry() { unlink_all(); }

void SurfaceRegistry::unlink_all() {
    std::lock_guard lock(state_->mutex);
    for (const auto& entry : state_->segments) ::shm_unlink(entry.first.c_str());
    state_->segments.clear();
}

std::size_t SurfaceRegistry::linked_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->segments.size();
}

std::uint32_t bytes_per_element(SurfaceFormat format) {
    return format == SurfaceFormat::rgba16f ? 8 : 4;
}

std::string surface_name(std::uint32_t id) {
    std::string name = "/orvane-surface-";
    name.append(std::to_string(id));
    return name;
}

common::Result<std::unique_ptr<SharedSurface>> SharedSurface::create(SurfaceRegistry& registry, std::uint32_t width,
                                                                     std::uint32_t height, SurfaceFormat format) {
    if (width == 0 || height == 0) {
        return common::fail("Failed to create shared surface: size " + std::to_string(width) + "x" +
                            std::to_string(height) + " is empty");
    }
    std::unique_ptr<SharedSurface> surface(new SharedSurface());
    surface->info_ = {width, height, format, width * bytes_per_element(format)};
    surface->mapping_bytes_ = kPixelOffset + static_cast<std::size_t>(surface->info_.bytes_per_row) * height;

    surface->registry_ = registry.state_;
    SurfaceRegistry::State& shared = *registry.state_;
    std::lock_guard lock(shared.mutex);
    shared.sweep(std::chrono::steady_clock::now());
    for (int attempt = 0; attempt < 64 && surface->fd_ < 0; ++attempt) {
        const std::uint32_t id = shared.next_candidate_id();
        const int fd = ::shm_open(surface_name(id).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            surface->fd_ = fd;
            surface->id_ = id;
        } else if (errno != EEXIST) {
            return common::fail("Failed to create shared surface: " + errno_text());
        }
    }
    if (surface->fd_ < 0) {
        return common::fail("Failed to create shared surface: no free id");
    }
    const std::string name = surface_name(surface->id_);
    shared.segments.emplace_back(name, std::nullopt);
    if (::ftruncate(surface->fd_, static_cast<off_t>(surface->mapping_bytes_)) != 0) {
        return common::fail("Failed to size shared surface: " + errno_text());
    }
    void* mapping = ::mmap(nullptr, surface->mapping_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, surface->fd_, 0);
    if (mapping == MAP_FAILED) {
        return common::fail("Failed to map shared surface: " + errno_text());
    }
    surface->mapping_ = mapping;
    auto* header = static_cast<Header*>(mapping);
    header->version = kVersion;
    header->width = width;
    header->height = height;
    header->format = static_cast<std::uint32_t>(format);
    header->bytes_per_row = surface->info_.bytes_per_row;
    sequence_of(mapping).store(0, std::memory_order_release);
    reader_seen_of(mapping).store(0, std::memory_order_relaxed);
    behind_of(mapping).store(0, std::memory_order_relaxed);
    // Written last: a reader that sees the magic sees the whole header.
    std::atomic_ref<std::uint32_t>(header->magic).store(kMagic, std::memory_order_release);
    return surface;
}

SharedSurface::~SharedSurface() {
    if (mapping_ != nullptr) ::munmap(mapping_, mapping_bytes_);
    if (fd_ >= 0) ::close(fd_);
    if (id_ != 0 && registry_) {
        SurfaceRegistry::State& shared = *registry_;
        std::lock_guard lock(shared.mutex);
        const std::string name = surface_name(id_);
        for (auto& entry : shared.segments) {
            if (entry.first == name) entry.second = std::chrono::steady_clock::now();
        }
    }
}

std::uint64_t SharedSurface::sequence() const {
    return sequence_of(mapping_).load(std::memory_order_acquire);
}

bool SharedSurface::write(std::span<const std::uint8_t> pixels) {
    const std::size_t frame_bytes = mapping_bytes_ - kPixelOffset;
    if (pixels.size() != frame_bytes) return false;
    auto sequence = sequence_of(mapping_);
    const std::uint64_t before = sequence.load(std::memory_order_relaxed);
    sequence.store(before + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(static_cast<std::uint8_t*>(mapping_) + kPixelOffset, pixels.data(), frame_bytes);
    // Cleared before the sequence is: a reader that sees the new sequence
    // sees the frame as current.
    behind_of(mapping_).store(0, std::memory_order_relaxed);
    sequence.store(before + 2, std::memory_order_release);
    return true;
}

bool SharedSurface::has_reader(std::chrono::steady_clock::time_point now) const {
    const std::uint64_t seen_ns = reader_seen_of(mapping_).load(std::memory_order_relaxed);
    if (seen_ns == 0) return false;
    const auto seen = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(seen_ns));
    // A stamp from the future (another reader's clock read a moment later)
    // counts as now.
    return now - seen < kReaderPresenceGrace;
}

void SharedSurface::mark_behind() {
    behind_of(mapping_).store(1, std::memory_order_release);
}

common::Result<SurfaceReader> SurfaceReader::open(std::uint32_t id) {
    // Read-write only so that the reader can stamp its look into the header.
    const int fd = ::shm_open(surface_name(id).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return common::fail("Failed to open shared surface " + std::to_string(id) + ": " + errno_text());
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || static_cast<std::size_t>(status.st_size) < kPixelOffset) {
        ::close(fd);
        return common::fail("Failed to open shared surface " + std::to_string(id) + ": segment too small");
    }
    const auto bytes = static_cast<std::size_t>(status.st_size);
    void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) {
        return common::fail("Failed to map shared surface " + std::to_string(id) + ": " + errno_text());
    }
    SurfaceReader reader;
    reader.mapping_ = mapping;
    reader.mapping_bytes_ = bytes;
    auto* header = static_cast<Header*>(mapping);
    const auto format = static_cast<SurfaceFormat>(header->format);
    const bool known_format = format == SurfaceFormat::bgra8 || format == SurfaceFormat::rgba16f;
    const std::uint32_t magic = std::atomic_ref<std::uint32_t>(header->magic).load(std::memory_order_acquire);
    // The header comes from another process: its sizes must fit the segment.
    if (magic != kMagic || !known_format || header->width == 0 || header->height == 0 ||
        header->bytes_per_row < header->width * bytes_per_element(format) ||
        kPixelOffset + static_cast<std::size_t>(header->bytes_per_row) * header->height > bytes) {
        return common::fail("Failed to open shared surface " + std::to_string(id) + ": bad header");
    }
    reader.info_ = {header->width, header->height, format, header->bytes_per_row};
    reader.look();
    return reader;
}

SurfaceReader::SurfaceReader(SurfaceReader&& other) noexcept
    : info_(other.info_),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_bytes_(std::exchange(other.mapping_bytes_, 0)) {}

SurfaceReader::~SurfaceReader() {
    if (mapping_ != nullptr) ::munmap(mapping_, mapping_bytes_);
}

std::uint64_t SurfaceReader::sequence() const {
    return sequence_of(mapping_).load(std::memory_order_acquire);
}

bool SurfaceReader::look() const {
    reader_seen_of(mapping_).store(steady_ns(std::chrono::steady_clock::now()), std::memory_order_relaxed);
    return behind_of(mapping_).load(std::memory_order_acquire) != 0;
}

common::Result<std::vector<std::uint8_t>> SurfaceReader::read_pixels() const {
    const std::uint64_t stale_sequence = sequence();
    if (look()) {
        // The owner starts copying at its next frame now that the stamp is
        // fresh; polled, since the owner knows nothing of its readers.
        const auto give_up = std::chrono::steady_clock::now() + kFreshFrameWait;
        // Until a whole fresh frame is in: an odd sequence is the owner still
        // writing it.
        const auto fresh_frame_in = [&] {
            const std::uint64_t now_sequence = sequence();
            return now_sequence != stale_sequence && now_sequence % 2 == 0;
        };
        while (behind_of(mapping_).load(std::memory_order_acquire) != 0 && !fresh_frame_in() &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const std::size_t frame_bytes = static_cast<std::size_t>(info_.bytes_per_row) * info_.height;
    std::vector<std::uint8_t> pixels(frame_bytes);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint64_t before = sequence();
        if (before == 0) return common::fail("Failed to read shared surface: no frame written yet");
        if (before % 2 != 0) {
            // A frame is being written: give the owner the time of a copy
            // rather than spinning through every attempt while it writes.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        std::memcpy(pixels.data(), static_cast<const std::uint8_t*>(mapping_) + kPixelOffset, frame_bytes);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence() == before) return pixels;
    }
    return common::fail("Failed to read shared surface: the writer kept overtaking the copy");
}

}  // namespace platform::surface
