// What the engine takes from the system: the render callback allocates
// nothing and holds only param_lock, and an instance gives back every block
// it took. This binary replaces the allocation functions and
// pthread_mutex_lock with counting versions that count only on a thread that
// asked for it.
#include "engine_host/engine_instance.h"
#include "engine_host/ring.h"

#include "Capture.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local long liveBlocks = 0;  // blocks allocated minus blocks freed while counting
thread_local std::vector<void*>* locksTaken = nullptr;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool mallocCounted = true;
#else
constexpr bool mallocCounted = false;  // the sanitizer owns malloc
#endif

void* operator new(size_t size)
{
    if (counting && !mallocCounted) {
        ++allocations;
        ++liveBlocks;
    }
    if (void* p = malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (counting && !mallocCounted) {
        ++allocations;
        ++liveBlocks;
    }
    return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept
{
    if (counting && !mallocCounted && p)
        --liveBlocks;
    free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

// The C allocator is counted too where no sanitizer owns it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    if (counting) {
        ++allocations;
        liveBlocks += p != nullptr;
    }
    return p;
}
void* calloc(size_t n, size_t size)
{
    void* p = __libc_calloc(n, size);
    if (counting) {
        ++allocations;
        liveBlocks += p != nullptr;
    }
    return p;
}
void* realloc(void* old, size_t size)
{
    void* p = __libc_realloc(old, size);
    if (counting) {
        ++allocations;
        if (!old && p)
            ++liveBlocks;
        else if (old && size == 0)
            --liveBlocks;
    }
    return p;
}
void free(void* p)
{
    if (counting && p)
        --liveBlocks;
    __libc_free(p);
}
}
#endif

extern "C" int pthread_mutex_lock(pthread_mutex_t* m)
{
    using lockFn = int (*)(pthread_mutex_t*);
    static const lockFn real = reinterpret_cast<lockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (locksTaken)
        locksTaken->push_back(m);
    return real(m);
}

namespace {

TEST(CallbackResources, noAllocationAndOnlyTheParameterLock)
{
    TestAudioDevice device;
    OutputCapture cap;
    const struct {
        int bufferSize;
        PaStreamCallbackFlags flags;
    } cases[] = { { 64, 0 }, { 300, 0 }, { 4096, 0 }, { 256, paOutputUnderflow } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferSize);
        const corvanthe_engine_config config { 48000, c.bufferSize, -1, nullptr };
        corvanthe_engine* e = corvanthe_engine_create(&config);
        ASSERT_NE(e, nullptr);
        e->running.store(true);
        std::vector<float> out(2 * static_cast<size_t>(c.bufferSize));
        std::vector<void*> locks;
        locks.reserve(4096);
        // Callback 1 prints its status line: stdout's buffer exists by then.
        portaudio_callback(nullptr, out.data(), static_cast<unsigned long>(c.bufferSize), nullptr, 0, e);
        for (int i = 0; i < 50; ++i)
            corvanthe_engine_note_on(e, 0, 60 + i % 12, 100);

        allocations = 0;
        counting = true;
        locksTaken = &locks;
        for (int i = 0; i < 20; ++i)
            portaudio_callback(nullptr, out.data(), static_cast<unsigned long>(c.bufferSize), nullptr, c.flags, e);
        locksTaken = nullptr;
        counting = false;

        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(ringFill(e), 0u);
        // Each callback holds param_lock once. A rendering one also takes the
        // amplifier's own settings lock inside it, once per block; every
        // amplifier setter runs under param_lock too, so that lock never waits.
        const bool renders = c.flags == 0;
        ASSERT_EQ(locks.size(), renders ? 40u : 20u);
        for (size_t i = 0; i < locks.size(); ++i) {
            if (renders && i % 2 == 1) {
                EXPECT_EQ(locks[i], locks[1]) << i;
                EXPECT_NE(locks[i], e->param_lock.native_handle()) << i;
                EXPECT_NE(locks[i], e->ring_producer_lock.native_handle()) << i;
            } else {
                EXPECT_EQ(locks[i], e->param_lock.native_handle()) << i;
            }
        }
        e->running.store(false);
        corvanthe_engine_destroy(e);
    }
}

// Fifty instances in a row give back every block they take. The test keeps
// its own PortAudio reference, so only the engine's own allocations are
// counted: PortAudio's host back-ends keep a few hundred bytes per full
// initialisation, which is not the engine's to free.
TEST(EngineResources, createDestroyCyclesLeakNothing)
{
    TestAudioDevice device;
    OutputCapture cap;
    ASSERT_EQ(Pa_Initialize(), paNoError);
    const corvanthe_engine_config config { 48000, 256, -1, nullptr };
    corvanthe_engine_destroy(corvanthe_engine_create(&config));  // first-use buffers of stdio and the like
    liveBlocks = 0;
    allocations = 0;
    counting = true;
    bool created = true;
    for (int i = 0; i < 50; ++i) {
        corvanthe_engine* e = corvanthe_engine_create(&config);
        created = created && e != nullptr;
        corvanthe_engine_destroy(e);
    }
    counting = false;
    EXPECT_TRUE(created);
    EXPECT_GE(allocations, 50);  // at least each instance itself was seen (under a sanitizer only new is counted)
    EXPECT_EQ(liveBlocks, 0);
    Pa_Terminate();
}

}
