#include "metal_engine/text_raster_worker.hpp"

#include <condition_variable>
#include <mutex>
#include <deque>

#include "common/logging.hpp"
#include "common/owned_thread.hpp"
#include "common/text.hpp"

namespace metal_engine {
namespace {

struct RasterTask {
    std::shared_ptr<RasterJobSlot> slot;
    RasterRequest request;
};

}  // namespace

// One thread working through the jobs in the order they came; on destruction
// it finishes those already handed over, then is joined.
class RasterWorker {
public:
    RasterWorker() : thread_("text-raster-worker", [this] { run(); }) {}
    ~RasterWorker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
    }

    void push(RasterTask task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void run() {
        for (;;) {
            RasterTask task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            try {
                if (auto result = rasterize_request(task.request)) {
                    task.slot->deliver(std::move(*result));
                    continue;
                }
            } catch (const std::exception& error) {
                common::log_error(std::string("Text raster worker: ").append(error.what()));
            }
            task.slot->close();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<RasterTask> tasks_;
    bool stopping_ = false;
    common::OwnedThread thread_;  // declared last: it starts after, and is joined before, the rest
};

TextRasterWorker::TextRasterWorker() = default;
TextRasterWorker::~TextRasterWorker() = default;

std::shared_ptr<RasterJobSlot> TextRasterWorker::submit(RasterRequest request) {
    std::lock_guard lock(mutex_);
    if (!worker_ && !start_failed_) {
        try {
            worker_ = std::make_unique<RasterWorker>();
        } catch (const std::exception& error) {
            start_failed_ = true;
            common::log_error(std::string("Text raster worker failed to start: ").append(error.what()));
        }
    }
    if (!worker_) return nullptr;
    auto slot = std::make_shared<RasterJobSlot>();
    worker_->push(RasterTask{slot, std::move(request)});
    return slot;
}

void RasterJobSlot::deliver(RasterResult result) {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    closed_ = true;
}

void RasterJobSlot::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

std::optional<RasterResult> RasterJobSlot::take(State& state) {
    std::lock_guard lock(mutex_);
    if (result_) {
        state = State::done;
        auto result = std::move(result_);
        result_.reset();
        return result;
    }
    state = closed_ ? State::lost : State::pending;
    return std::nullopt;
}

std::optional<RasterResult> rasterize_request(const RasterRequest& request) {
    auto bitmap = platform::text::rasterize_paragraph(request.paragraph);
    if (!bitmap) {
        common::log_error("Text generator: " + bitmap.error());
        return std::nullopt;
    }
    return RasterResult{std::move(bitmap->rgba), request.job_id, request.revision, bitmap->width_px,
                        bitmap->height_px};
}

bool parse_text_raster_async(const char* value) {
    if (value == nullptr) return false;
    const std::string_view raw(value);
    if (!common::is_valid_utf8(raw)) return false;
    const std::string word = common::ascii_lowercase(common::trim_unicode_whitespace(raw));
    return word == "1" || word == "true" || word == "yes" || word == "on";
}

void announce_text_raster_mode(bool async) {
    static std::once_flag announced;
    std::call_once(announced, [async] {
        common::log_info(async ? "Text generator raster mode: async worker (OV_TEXT_RASTER_ASYNC=1)"
                               : "Text generator raster mode: sync (default; set OV_TEXT_RASTER_ASYNC=1 for worker)");
    });
}

}  // namespace metal_engine
