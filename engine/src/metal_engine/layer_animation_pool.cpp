#include "metal_engine/layer_animation_pool.hpp"

#include <pthread.h>

#include <new>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include "common/logging.hpp"

namespace metal_engine {
namespace {

// Names the pool's workers while they serve its arena; a worker that moves on
// to other work gets the library's plain name back.
class WorkerNames : public tbb::task_scheduler_observer {
public:
    explicit WorkerNames(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    ~WorkerNames() override { observe(false); }
    void on_scheduler_entry(bool is_worker) override {
        if (is_worker) pthread_setname_np(pthread_self(), "layer-animation");
    }
    void on_scheduler_exit(bool is_worker) override {
        if (is_worker) pthread_setname_np(pthread_self(), "tbb-worker");
    }
};

}  // namespace

struct LayerAnimationPool::Impl {
    // Taken first: it keeps the workers' scheduler alive until finalize below.
    tbb::task_scheduler_handle scheduler{tbb::attach{}};
    tbb::task_arena arena;
    WorkerNames names{arena};
};

LayerAnimationPool::LayerAnimationPool() : impl_(std::make_unique<Impl>()) {}

LayerAnimationPool::~LayerAnimationPool() {
    impl_->names.observe(false);
    impl_->arena.terminate();
    // Waits for the workers to end; another user of the library in the same
    // process keeps them running, which is not this pool's to stop.
    if (!tbb::finalize(impl_->scheduler, std::nothrow)) {
        common::log_debug("[MetalEngine] Layer animation workers stay with another user of the work pool");
    }
}

void LayerAnimationPool::for_each_index(std::size_t count, const std::function<void(std::size_t)>& body) {
    impl_->arena.execute([&] { tbb::parallel_for(std::size_t{0}, count, [&](std::size_t index) { body(index); }); });
}

}  // namespace metal_engine
