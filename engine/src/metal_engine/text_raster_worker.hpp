#pragma once
// The text raster worker: one named background thread that lays text out on
// the CPU (it never touches GL) so that a text change does not cost the frame
// loop a paragraph layout. The frame loop uploads the pixels it hands back.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.hpp"

namespace metal_engine {

// One job's input: a deep copy, nothing shared with the generator.
struct RasterRequest {
    platform::text::ParagraphRaster paragraph;
    std::uint64_t job_id = 0;
    std::uint64_t revision = 0;
};

struct RasterResult {
    std::vector<std::uint8_t> pixels;  // width x height x 4, premultiplied RGBA
    std::uint64_t job_id = 0;
    std::uint64_t revision = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The answer slot of one job: the worker fills it (or closes it without a
// result when the raster failed); the frame loop polls it without waiting.
class RasterJobSlot {
public:
    enum class State { pending, done, lost };
    void deliver(RasterResult result);
    void close();
    // A result, once; `state` says whether one is still to come.
    std::optional<RasterResult> take(State& state);

private:
    std::mutex mutex_;
    std::optional<RasterResult> result_;
    bool closed_ = false;
};

// Lays the paragraph out; logs and answers nothing when it fails.
std::optional<RasterResult> rasterize_request(const RasterRequest& request);

class RasterWorker;

// The worker's owner. The thread starts with the first job and, when the
// owner ends, finishes the jobs handed to it before it is joined, so no
// raster outlives what it logs to.
class TextRasterWorker {
public:
    TextRasterWorker();
    ~TextRasterWorker();
    TextRasterWorker(const TextRasterWorker&) = delete;
    TextRasterWorker& operator=(const TextRasterWorker&) = delete;

    // Hands the job to the worker, starting it on first use; nothing when the
    // worker is unavailable (the caller then rasterises itself).
    std::shared_ptr<RasterJobSlot> submit(RasterRequest request);

private:
    std::mutex mutex_;
    std::unique_ptr<RasterWorker> worker_;
    bool start_failed_ = false;
};

// "1", "true", "yes" or "on" after trimming, in any case; anything else is off.
bool parse_text_raster_async(const char* value);
// Names the raster mode in the log, once per process.
void announce_text_raster_mode(bool async);

}  // namespace metal_engine
