#include "metal_engine/text_raster_worker.hpp"

#include <condition_variable>
#include <mutex>
#include <deque>
#include <thread>

#include "common/logging.hpp"
#include "common/text.hpp"
#include "common/thread_name.hpp"

namespace metal_engine {
namespace {

struct RasterTask {
    std::shared_ptr<RasterJobSlot> slot;
    RasterRequest request;
};

// The process's one worker. It lives until exit and is joined there (after
// finishing the job in hand), so no raster outlives the objects it logs to.
class RasterWorker {
public:
    RasterWorker() : thread_([this](std::stop_token stop) { run(stop); }) {}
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
    void run(std::stop_token) {
        common::name_current_thread("text-raster-worker");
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
    std::jthread thread_;  // declared last: it starts after, and is joined before, the rest
};

RasterWorker* worker() {
    static RasterWorker* const started = []() -> RasterWorker* {
        try {
            static RasterWorker instance;
            return &instance;
        } catch (const std::exception& error) {
            common::log_error(std::string("Text raster worker failed to start: ").append(error.what()));
            return nullptr;
        }
    }();
    return started;
}

}  // namespace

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

std::shared_ptr<RasterJobSlot> submit_raster_job(RasterRequest request) {
    auto* running = worker();
    if (running == nullptr) return nullptr;
    auto slot = std::make_shared<RasterJobSlot>();
    running->push(RasterTask{slot, std::move(request)});
    return slot;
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
