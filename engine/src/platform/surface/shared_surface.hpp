#pragma once
// Pictures shared between processes by a numeric id: one POSIX shared-memory
// segment per id, mode 0600, named "/orvane-surface-<id>". The segment starts
// with a header (size, format, row length and a sequence number that is odd
// while a frame is being written) followed by the rows, top row first.
//
// A surface that its owner drops stays readable for a short grace period so
// that a reader that just looked the id up can finish; the registry the
// surfaces were made with unlinks every segment they made when it ends.
//
// Copying a frame in costs the owner a GPU readback, so it copies only while
// someone looks: a reader stamps the time it last looked into the header,
// and the owner copies frames in while that stamp is recent. A reader that
// comes back after the owner stopped waits briefly for a fresh frame.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace platform::surface {

// Four-character codes, as the readers of shared surfaces know them.
enum class SurfaceFormat : std::uint32_t { bgra8 = 0x42475241, rgba16f = 0x52476841 };

std::uint32_t bytes_per_element(SurfaceFormat format);
std::string surface_name(std::uint32_t id);

struct SurfaceInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    SurfaceFormat format = SurfaceFormat::bgra8;
    std::uint32_t bytes_per_row = 0;
};

// Segments dropped longer ago than this are unlinked at the next create.
inline constexpr std::chrono::seconds kRetiredSurfaceGrace{5};

// A reader that looked within this long counts as present: one that reads
// once a second keeps the frames coming.
inline constexpr std::chrono::seconds kReaderPresenceGrace{3};

// How long a returning reader waits for the owner to copy a fresh frame in
// before it takes the older one: a few frames even at low rates.
inline constexpr std::chrono::milliseconds kFreshFrameWait{1000};

// The segments one engine made and the next id to try: made at start-up
// with the GPU device, and handed to whatever makes surfaces.
class SurfaceRegistry {
public:
    SurfaceRegistry();
    // Unlinks every segment still linked.
    ~SurfaceRegistry();
    SurfaceRegistry(const SurfaceRegistry&) = delete;
    SurfaceRegistry& operator=(const SurfaceRegistry&) = delete;

    void unlink_all();
    // How many segments are still linked.
    std::size_t linked_count() const;

private:
    friend class SharedSurface;
    struct State;
    std::shared_ptr<State> state_;
};

// The writing side, owned by the process that made the surface.
class SharedSurface {
public:
    static common::Result<std::unique_ptr<SharedSurface>> create(SurfaceRegistry& registry, std::uint32_t width,
                                                                 std::uint32_t height, SurfaceFormat format);
    ~SharedSurface();
    SharedSurface(const SharedSurface&) = delete;
    SharedSurface& operator=(const SharedSurface&) = delete;

    std::uint32_t id() const { return id_; }
    const SurfaceInfo& info() const { return info_; }
    std::uint64_t sequence() const;
    // Copies one whole frame in (tightly packed rows); a buffer of the wrong
    // size is refused and the surface keeps its previous frame.
    bool write(std::span<const std::uint8_t> pixels);
    // Whether a reader looked within kReaderPresenceGrace before `now` (the
    // steady clock, which is the system-wide monotonic clock on Linux).
    bool has_reader(std::chrono::steady_clock::time_point now) const;
    // Says that the frame in the segment is older than the newest one the
    // owner drew (it skipped frames nobody looked at), so that a reader
    // waits for the next write; the next write clears it.
    void mark_behind();

private:
    SharedSurface() = default;
    std::shared_ptr<SurfaceRegistry::State> registry_;
    std::uint32_t id_ = 0;
    SurfaceInfo info_;
    int fd_ = -1;
    void* mapping_ = nullptr;
    std::size_t mapping_bytes_ = 0;
};

// The reading side: any process that knows the id.
class SurfaceReader {
public:
    static common::Result<SurfaceReader> open(std::uint32_t id);
    SurfaceReader(SurfaceReader&& other) noexcept;
    SurfaceReader& operator=(SurfaceReader&& other) = delete;
    ~SurfaceReader();

    const SurfaceInfo& info() const { return info_; }
    std::uint64_t sequence() const;
    // A consistent copy of the newest complete frame; fails when no frame
    // was written yet or the writer kept overtaking the copy. Opening and
    // reading count as looking; when the owner had stopped copying frames
    // in, this waits up to kFreshFrameWait for a fresh one.
    common::Result<std::vector<std::uint8_t>> read_pixels() const;

private:
    SurfaceReader() = default;
    // Stamps the header; true when the owner said its frame is behind.
    bool look() const;
    SurfaceInfo info_;
    void* mapping_ = nullptr;
    std::size_t mapping_bytes_ = 0;
};

}  // namespace platform::surface
