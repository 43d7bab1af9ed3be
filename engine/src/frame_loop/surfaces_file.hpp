#pragma once
// The shared surface file: one line "pgm_id,pvw_id,width,height" that other
// programs read to open the program and preview surfaces. It keeps its fixed
// name in the shared temporary folder, so it is written to a temporary name
// beside it and renamed over, never followed through a planted link.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>


namespace engine {

inline constexpr const char* kSharedSurfaceFilePath = "/tmp/veltrane_surfaces.txt";

struct SharedSurfaceInfo {
    std::uint32_t pgm_id = 0;
    std::uint32_t pvw_id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const SharedSurfaceInfo&) const = default;
};

std::string shared_surface_file_text(const SharedSurfaceInfo& info);

// Writes the file when its content would change. What was last written is
// remembered only after a successful write, so a failed write is tried again
// on the next tick instead of leaving readers with stale ids for good.
class SharedSurfaceFileWriter {
public:
    explicit SharedSurfaceFileWriter(std::filesystem::path path = kSharedSurfaceFilePath);

    // True when the file was written by this call.
    bool publish(const SharedSurfaceInfo& info, std::chrono::steady_clock::time_point now);
    const std::optional<SharedSurfaceInfo>& last_written() const { return last_written_; }

private:
    std::filesystem::path path_;
    std::optional<SharedSurfaceInfo> last_written_;
    std::optional<std::chrono::steady_clock::time_point> last_log_time_;
    std::optional<std::chrono::steady_clock::time_point> last_failure_log_time_;
};

}  // namespace engine
