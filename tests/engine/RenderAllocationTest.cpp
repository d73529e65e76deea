// Counts every heap allocation made while the tone generator plays. The C
// allocator's entry points are wrapped at link time (for every object of this
// binary, the engine library included) and the global operator new is
// replaced; both count while a window is open.
#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

bool countingAllocations = false;
long allocationsSeen = 0;

void noteAllocation()
{
    if (countingAllocations)
        ++allocationsSeen;
}

struct AllocationWindow {
    AllocationWindow()
    {
        allocationsSeen = 0;
        countingAllocations = true;
    }
    ~AllocationWindow() { countingAllocations = false; }
    long close()
    {
        countingAllocations = false;
        return allocationsSeen;
    }
};

} // namespace

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
void* __real_aligned_alloc(size_t alignment, size_t size);
int __real_posix_memalign(void** p, size_t alignment, size_t size);

void* __wrap_malloc(size_t size)
{
    noteAllocation();
    return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size)
{
    noteAllocation();
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, size_t size)
{
    noteAllocation();
    return __real_realloc(p, size);
}
void* __wrap_aligned_alloc(size_t alignment, size_t size)
{
    noteAllocation();
    return __real_aligned_alloc(alignment, size);
}
int __wrap_posix_memalign(void** p, size_t alignment, size_t size)
{
    noteAllocation();
    return __real_posix_memalign(p, alignment, size);
}
}

void* operator new(size_t size)
{
    noteAllocation();
    if (void* p = __real_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __real_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
// Blocks of the replaced operator new come from the C allocator.
[[gnu::noinline]] static void releaseBlock(void* p) noexcept
{
    free(p);
}
void operator delete(void* p) noexcept
{
    releaseBlock(p);
}
void operator delete[](void* p) noexcept
{
    releaseBlock(p);
}
void operator delete(void* p, size_t) noexcept
{
    releaseBlock(p);
}
void operator delete[](void* p, size_t) noexcept
{
    releaseBlock(p);
}

// The counter must see what it is meant to catch, or a zero proves nothing.
TEST(RenderAllocation, CounterSeesMallocAndNew)
{
    const struct {
        const char* name;
        void (*allocate)();
    } cases[] = {
        // Through volatile pointers, or the compiler drops the pairs unseen.
        { "malloc", [] {
             void* volatile p = malloc(16);
             free(p);
         } },
        { "calloc", [] {
             void* volatile p = calloc(2, 8);
             free(p);
         } },
        { "new", [] {
             int* volatile p = new int(7);
             delete p;
         } },
        { "vector growth", [] {
             std::vector<int> v;
             v.push_back(1);
         } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AllocationWindow window;
        c.allocate();
        EXPECT_GE(window.close(), 1);
    }
}

// A performance over every path of the real-time code: presses, legato,
// strikes again, releases, drawbar, percussion and scanner changes, a full
// key ring.
TEST(RenderAllocation, PlayingAllocatesNothing)
{
    BuiltToneGenerator b;
    tonegen_module* t = b.tg;
    float out[fragmentFrames];
    struct Step {
        void (*apply)(tonegen_module*);
        int fragments;
    };
    const Step performance[] = {
        { [](tonegen_module*) {}, 2 },
        { [](tonegen_module* g) { for (int k : { 24, 28, 31, 88, 130 }) oscKeyOn(g, static_cast<unsigned char>(k)); }, 3 },
        { [](tonegen_module* g) { setDrawbar3(g, 0); setDrawbar12(g, 40); }, 2 },
        { [](tonegen_module* g) { setPercEnableFromMIDI(g, 127); setPercDecayFromMIDI(g, 0); }, 3 },
        { [](tonegen_module* g) { oscKeyOn(g, 24); oscKeyOff(g, 28); oscKeyOn(g, 36); }, 2 },
        { [](tonegen_module* g) { setSwellPedal1FromMIDI(g, 64); setPercHarmonicFromMIDI(g, 127); }, 2 },
        { [](tonegen_module* g) { setVibratoRoutingFromMIDI(g, 96); setVibratoFromMIDI(g, 120); }, 3 },
        { [](tonegen_module* g) { setVibratoLowerFromMIDI(g, 0); setVibratoFromMIDI(g, 30); }, 2 },
        { [](tonegen_module* g) { for (int i = 0; i < 700; ++i) { oscKeyOn(g, 50); oscKeyOff(g, 50); } }, 2 },
        { [](tonegen_module* g) { for (int k = 0; k < numKeys; ++k) oscKeyOn(g, static_cast<unsigned char>(k)); }, 2 },
        { [](tonegen_module* g) { setPercEnableFromMIDI(g, 0); }, 1 },
        { [](tonegen_module* g) { for (int k = 0; k < numKeys; ++k) oscKeyOff(g, static_cast<unsigned char>(k)); }, 3 },
    };

    AllocationWindow window;
    for (const Step& s : performance) {
        s.apply(t);
        for (int f = 0; f < s.fragments; ++f)
            oscGenerateFragment(t, out);
    }
    const long allocations = window.close();

    EXPECT_EQ(allocations, 0);
    EXPECT_GT(t->keyQueueDropped, 0u);  // the ring did fill on the way
    EXPECT_EQ(t->activeCount, 0);
    EXPECT_EQ(t->keysDown, 0);
}
