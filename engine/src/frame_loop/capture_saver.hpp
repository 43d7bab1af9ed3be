#pragma once
// The frame loop's PNG writer for viewport captures: one named worker that
// encodes and writes the pixels the loop read back, so compression and disk
// I/O never hold up a tick. Its queue is bounded; a full queue refuses the
// job and the loop saves that one itself. Destroying it writes what is
// queued, then joins the worker.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/broadcast.hpp"
#include "common/owned_thread.hpp"
#include "common/result.hpp"

namespace ipc {
struct IpcEvent;
}

namespace engine {

struct CaptureSaveJob {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;  // rows packed, top to bottom
    std::filesystem::path path;
    std::string screen_id;
    std::string bus;  // "pgm" or "pvw"
};

// Writes the file under a temporary name in its folder and renames it into
// place, so a reader of the folder never sees half a PNG; then announces it
// with "viewport_capture_saved".
common::Result<void> write_capture_and_announce(CaptureSaveJob job, common::Broadcast<ipc::IpcEvent>& events);

class CaptureSaver {
public:
    static constexpr std::size_t kMaxQueuedJobs = 16;

    explicit CaptureSaver(common::Broadcast<ipc::IpcEvent> events);
    ~CaptureSaver();
    CaptureSaver(const CaptureSaver&) = delete;
    CaptureSaver& operator=(const CaptureSaver&) = delete;

    // False, with the job handed back untouched, when the queue is full or
    // the worker could not start.
    bool submit(CaptureSaveJob& job);

private:
    void run();

    common::Broadcast<ipc::IpcEvent> events_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CaptureSaveJob> queued_;
    bool stopping_ = false;
    common::OwnedThread worker_;
};

}  // namespace engine
