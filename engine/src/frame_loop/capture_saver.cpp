#include "frame_loop/capture_saver.hpp"

#include <system_error>
#include <utility>

#include "common/logging.hpp"
#include "ipc/protocol/ipc_event.hpp"
#include "screen_assembly/texture_readback.hpp"

namespace engine {

common::Result<void> write_capture_and_announce(CaptureSaveJob job, common::Broadcast<ipc::IpcEvent>& events) {
    // Hidden and still ending ".png", which names the format written.
    const std::filesystem::path partial =
        job.path.parent_path() / ("." + job.path.filename().string() + ".partial.png");
    if (auto saved = screen_assembly::save_bgra_bytes_to_png(job.width, job.height, std::move(job.bgra), partial);
        !saved) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return saved;
    }
    std::error_code failed;
    std::filesystem::rename(partial, job.path, failed);
    if (failed) {
        std::filesystem::remove(partial, failed);
        std::string message = "Failed to save PNG '";
        message += job.path.string();
        message += "': ";
        message += failed.message();
        return common::fail(std::move(message));
    }
    screen_assembly::emit_viewport_capture_saved_event(events, job.screen_id, job.bus, job.path);
    return {};
}

CaptureSaver::CaptureSaver(common::Broadcast<ipc::IpcEvent> events) : events_(std::move(events)) {
    try {
        worker_ = common::OwnedThread("viewport_capture_save", [this] { run(); });
    } catch (const std::system_error& error) {
        // Without a worker every capture is saved on the loop's thread.
        common::log_warn(std::string("[Viewport Capture] Failed to start the saver thread: ") + error.what());
        stopping_ = true;
    }
}

CaptureSaver::~CaptureSaver() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    worker_.join();
}

bool CaptureSaver::submit(CaptureSaveJob& job) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || queued_.size() >= kMaxQueuedJobs) {
            return false;
        }
        queued_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

void CaptureSaver::run() {
    for (;;) {
        CaptureSaveJob job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
            // Queued captures are still written at shutdown: each was promised to a client.
            if (queued_.empty()) {
                return;
            }
            job = std::move(queued_.front());
            queued_.pop_front();
        }
        std::string screen = job.screen_id;
        std::string bus = job.bus;
        if (auto saved = write_capture_and_announce(std::move(job), events_); !saved) {
            std::string line = "[Viewport Capture] Async save failed for ";
            line += screen;
            line += ' ';
            line += bus == "pvw" ? "PVW" : "PGM";
            line += ": ";
            line += saved.error();
            common::log_warn(line);
        }
    }
}

}  // namespace engine
