// The render callback allocates nothing and takes no lock but param_lock.
// This binary replaces the allocation functions and pthread_mutex_lock with
// counting versions that count only on a thread that asked for it.
#include "engine_host/engine_instance.h"
#include "engine_host/ring.h"

#include "Capture.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local std::vector<void*>* locksTaken = nullptr;
}

void* operator new(size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

// The C allocator is counted too where no sanitizer owns it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc(p, size);
}
void free(void* p)
{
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

        counting = true;
        locksTaken = &locks;
        for (int i = 0; i < 20; ++i)
            portaudio_callback(nullptr, out.data(), static_cast<unsigned long>(c.bufferSize), nullptr, c.flags, e);
        locksTaken = nullptr;
        counting = false;

        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(ringFill(e), 0u);
        ASSERT_EQ(locks.size(), 20u);  // one hold per callback
        for (void* m : locks)
            EXPECT_EQ(m, e->param_lock.native_handle());
        allocations = 0;
        e->running.store(false);
        corvanthe_engine_destroy(e);
    }
}

}
