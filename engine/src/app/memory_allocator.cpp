#include "app/memory_allocator.hpp"

#include <malloc.h>

namespace engine {

namespace {

// glibc's own starting value. Left dynamic, glibc raises the threshold to the
// size of every large block it unmaps (up to 32 MiB), so after the first
// clip's frames are freed, later frame and codec buffers come from the
// decoder threads' arenas, which keep freed pages resident: each load and
// unload of a set of clips left the engine bigger than before. Setting the
// value turns that adjustment off.
constexpr int kMmapThresholdBytes = 128 * 1024;

}  // namespace

void keep_large_blocks_mapped() { (void)mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes); }

}  // namespace engine
