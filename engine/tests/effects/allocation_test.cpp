// The fixed groups are copied for every layer every frame: defaulting,
// copying and comparing them must never reach the heap. A replaced global
// operator new counts every allocation in this test binary.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "effects/layer_effects.hpp"

namespace {
std::atomic<std::size_t> allocations{0};
}

// The whole family is replaced, not just the plain forms: a runtime that
// supplies its own versions (AddressSanitizer's) would otherwise hand out
// nothrow or array blocks (std::stable_sort's buffer) that our delete frees
// with free(), and those allocations would go uncounted.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { ::operator delete(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { ::operator delete(memory); }
void operator delete[](void* memory) noexcept { ::operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { ::operator delete(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { ::operator delete(memory); }

namespace {

using namespace effects;

// Counts the allocations of `work`, run many times so nothing hides in a first call.
template <class Work>
std::size_t allocations_of(Work&& work) {
    const std::size_t before = allocations.load();
    for (int i = 0; i < 64; ++i) work();
    return allocations.load() - before;
}

template <class Group>
bool copy_default_compare() {
    Group made{};
    Group copy = made;
    Group assigned;
    assigned = copy;
    return assigned == made && !(copy != made);
}

TEST(FixedGroupsAllocateNothing, EachGroupDefaultCopyCompare) {
    // A text or container member would also make the group non-trivially copyable.
    static_assert(std::is_trivially_copyable_v<HsbEffect> && std::is_trivially_copyable_v<BlackKeyEffect> &&
                  std::is_trivially_copyable_v<ChromaKeyEffect> && std::is_trivially_copyable_v<MirrorEffect> &&
                  std::is_trivially_copyable_v<Slide2dEffect> && std::is_trivially_copyable_v<BlurEffect> &&
                  std::is_trivially_copyable_v<StrobeEffect> && std::is_trivially_copyable_v<BorderEffect> &&
                  std::is_trivially_copyable_v<UpscaleEffect> && std::is_trivially_copyable_v<FrameBlendEffect> &&
                  std::is_trivially_copyable_v<AudioEffect> &&
                  std::is_trivially_copyable_v<UserEffectParamAnimation>);
    bool all_equal = true;
    const std::size_t count = allocations_of([&] {
        all_equal &= copy_default_compare<HsbEffect>() && copy_default_compare<BlackKeyEffect>() &&
                     copy_default_compare<ChromaKeyEffect>() && copy_default_compare<MirrorEffect>() &&
                     copy_default_compare<Slide2dEffect>() && copy_default_compare<BlurEffect>() &&
                     copy_default_compare<StrobeEffect>() && copy_default_compare<BorderEffect>() &&
                     copy_default_compare<UpscaleEffect>() && copy_default_compare<FrameBlendEffect>() &&
                     copy_default_compare<AudioEffect>() && copy_default_compare<UserEffectParamAnimation>();
    });
    EXPECT_TRUE(all_equal);
    EXPECT_EQ(count, 0u);
}

TEST(FixedGroupsAllocateNothing, SetWithoutUserEffectsAndNeutralTest) {
    LayerEffects source;
    source.border.enabled = true;
    bool neutral_seen = false;
    const std::size_t count = allocations_of([&] {
        LayerEffects copy = source;
        neutral_seen |= is_neutral(copy);
        copy = LayerEffects{};
        neutral_seen |= !(copy == source);
    });
    EXPECT_TRUE(neutral_seen);
    EXPECT_EQ(count, 0u);
}

TEST(FixedGroupsAllocateNothing, CounterSeesTheUserChainAllocate) {
    LayerEffects source;
    source.user_effects.emplace_back().shader_id = "a shader id longer than the small-string buffer";
    std::size_t entries = 0;
    const std::size_t count = allocations_of([&] {
        LayerEffects copy = source;
        entries += copy.user_effects.size();
    });
    EXPECT_EQ(entries, 64u);
    EXPECT_GT(count, 0u);
}

}  // namespace
