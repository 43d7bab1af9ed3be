#pragma once
// How the engine asks glibc's allocator to treat its large blocks.

namespace engine {

// Large blocks (decoded frames, converted frames, codec buffers) each get a
// mapping of their own, returned to the system when freed, for the whole
// run. Call once at start-up, before any thread allocates.
void keep_large_blocks_mapped();

}  // namespace engine
