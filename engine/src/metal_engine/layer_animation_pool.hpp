#pragma once
// The data-parallel pool that animates longer layer lists: a work arena of
// its own whose workers carry the name "layer-animation" while they work for
// it, and which waits for its workers to end when it is destroyed, so no
// pool thread outlives the renderer that owns it.
#include <cstddef>
#include <functional>
#include <memory>

namespace metal_engine {

class LayerAnimationPool {
public:
    LayerAnimationPool();
    ~LayerAnimationPool();
    LayerAnimationPool(const LayerAnimationPool&) = delete;
    LayerAnimationPool& operator=(const LayerAnimationPool&) = delete;

    // Calls body(i) for every i below count, on the pool's workers and the
    // calling thread, and returns when all calls have.
    void for_each_index(std::size_t count, const std::function<void(std::size_t)>& body);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace metal_engine
