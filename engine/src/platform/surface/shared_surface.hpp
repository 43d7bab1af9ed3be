#pragma once
// Pictures shared between processes by a numeric id: one POSIX shared-memory
// segment per id, mode 0600, named "/orvane-surface-<id>". The segment starts
// with a header (size, format, row length and a sequence number that is odd
// while a frame is being written) followed by the rows, top row first.
//
// A surface that its owner drops stays readable for a short grace period so
// that a reader that just looked the id up can finish; the registry the
// surfaces were made with unlinks every segment they made when it ends.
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
    // was written yet or the writer kept overtaking the copy.
    common::Result<std::vector<std::uint8_t>> read_pixels() const;

private:
    SurfaceReader() = default;
    SurfaceInfo info_;
    const void* mapping_ = nullptr;
    std::size_t mapping_bytes_ = 0;
};

}  // namespace platform::surface
