#include "app/memory_allocator.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

// Through volatile pointers, so the compiler cannot pair a malloc with its
// free and drop both.
void* (*volatile allocate)(std::size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

constexpr std::size_t kFullHdBgraBytes = 1920 * 1080 * 4;

// By default glibc raises its mmap threshold to the size of a large block
// when that block is freed; from then on blocks up to that size came from
// the arenas, and the decoder threads' arenas kept what the clips freed.
// After the engine's setting, a freed 1080p frame leaves every later large
// block in a mapping of its own (counted by hblks).
TEST(MemoryAllocator, LargeBlocksStayMappedAfterAFrameSizedBlockIsFreed) {
    engine::keep_large_blocks_mapped();
    void* frame = allocate(kFullHdBgraBytes);
    ASSERT_NE(frame, nullptr);
    std::memset(frame, 1, kFullHdBgraBytes);
    release(frame);

    struct Case {
        const char* what;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"a 320x240 BGRA frame", 320 * 240 * 4},
        {"a 1080p NV12 frame", 1920 * 1080 * 3 / 2},
        {"a 1080p BGRA frame", kFullHdBgraBytes},
    };
    for (const Case& c : cases) {
        const std::size_t mapped_before = mallinfo2().hblks;
        void* block = allocate(c.bytes);
        ASSERT_NE(block, nullptr) << c.what;
        EXPECT_EQ(mallinfo2().hblks, mapped_before + 1) << c.what << " came from an arena";
        release(block);
        EXPECT_EQ(mallinfo2().hblks, mapped_before) << c.what << " was not unmapped when freed";
    }
}

}  // namespace
