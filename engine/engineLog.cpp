#include "engineLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The queue: one producer (the audio thread), consumers serialised by
// writeLock. Slots are long enough for every line the audio thread writes.
constexpr uint32_t queueSlots = 256;
constexpr size_t slotBytes = 160;

struct Slot {
    uint64_t sequence;
    bool error;
    char text[slotBytes];
};

// Every line takes a number when it arises; writers keep to that order.
std::atomic<uint64_t> nextSequence { 0 };

Slot queue[queueSlots];
std::atomic<uint32_t> queueWrite { 0 };  // published by the producer with release order
std::atomic<uint32_t> queueRead { 0 };   // published by the consumer with release order
std::atomic<unsigned> dropped { 0 };
unsigned droppedReported = 0;  // under writeLock

// Bumped after every line the audio thread queues or drops, and by a stop:
// the writer sleeps until it moves instead of looking every few milliseconds.
std::atomic<uint32_t> writerWakes { 0 };

// A futex wake when the writer sleeps, nothing otherwise: it takes no lock
// and never waits, so the audio thread may call it.
void wakeWriter()
{
    writerWakes.fetch_add(1, std::memory_order_release);
    writerWakes.notify_one();
}

// Serialises everything that writes to the two streams.
std::mutex writeLock;

thread_local bool onAudioThread = false;
thread_local int holdDepth = 0;

struct PendingLine {
    uint64_t sequence;
    bool error;
    std::string text;
};
thread_local std::vector<PendingLine> pending;

void queueLine(bool error, const char* format, va_list args)
{
    const uint32_t write = queueWrite.load(std::memory_order_relaxed);
    if (write - queueRead.load(std::memory_order_acquire) >= queueSlots) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        wakeWriter();
        return;
    }
    Slot& slot = queue[write % queueSlots];
    slot.sequence = nextSequence.fetch_add(1, std::memory_order_relaxed);
    slot.error = error;
    vsnprintf(slot.text, sizeof slot.text, format, args);
    queueWrite.store(write + 1, std::memory_order_release);
    wakeWriter();
}

// Writes the queued lines that arose before the given number; writeLock held.
void drainBefore(uint64_t sequence)
{
    bool wrote = false;
    uint32_t read = queueRead.load(std::memory_order_relaxed);
    while (read != queueWrite.load(std::memory_order_acquire)) {
        const Slot& slot = queue[read % queueSlots];
        if (slot.sequence >= sequence)
            break;
        fputs(slot.text, slot.error ? stderr : stdout);
        queueRead.store(++read, std::memory_order_release);
        wrote = true;
    }
    const unsigned lost = dropped.load(std::memory_order_relaxed);
    if (lost != droppedReported) {
        fprintf(stdout, "[Corvanthe] WARNING: %u log lines dropped\n", lost - droppedReported);
        droppedReported = lost;
        wrote = true;
    }
    if (wrote) {
        fflush(stdout);
        fflush(stderr);
    }
}

// writeLock held.
void writeLine(const PendingLine& line)
{
    drainBefore(line.sequence);
    FILE* f = line.error ? stderr : stdout;
    fputs(line.text.c_str(), f);
    fflush(f);
}

void logLine(bool error, const char* format, va_list args)
{
    if (onAudioThread) {
        queueLine(error, format, args);
        return;
    }
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return;
    PendingLine line { nextSequence.fetch_add(1, std::memory_order_relaxed), error,
                       std::string(static_cast<size_t>(length), '\0') };
    vsnprintf(line.text.data(), line.text.size() + 1, format, args);
    if (holdDepth > 0) {
        pending.push_back(std::move(line));
        return;
    }
    std::lock_guard<std::mutex> lock(writeLock);
    writeLine(line);
}

class Writer {
public:
    ~Writer() { stop(); }
    void start()
    {
        std::lock_guard<std::mutex> lock(m);
        if (thread.joinable())
            return;
        stopping.store(false, std::memory_order_relaxed);
        thread = std::thread([this] { run(); });
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            if (!thread.joinable())
                return;
            stopping.store(true, std::memory_order_relaxed);
        }
        wakeWriter();
        thread.join();
        thread = std::thread();
        engineLogFlush();
    }

private:
    void run()
    {
        // Named apart from the audio thread, which keeps the program's name,
        // so per-thread figures tell the two apart.
        pthread_setname_np(pthread_self(), "engine log");
        for (;;) {
            // Read before the flush and the stop flag: a line queued or a
            // stop asked for after this has moved the count, and the wait
            // returns at once. (A stop looked for first could come between
            // the two reads and leave the writer asleep for good, and its
            // join with it.)
            const uint32_t seen = writerWakes.load(std::memory_order_acquire);
            engineLogFlush();
            if (stopping.load(std::memory_order_relaxed))
                return;
            writerWakes.wait(seen, std::memory_order_acquire);
        }
    }

    std::mutex m;  // serialises start and stop
    std::thread thread;
    std::atomic<bool> stopping { false };
};

Writer writer;

} // namespace

void engineLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logLine(false, format, args);
    va_end(args);
}

void engineLogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logLine(true, format, args);
    va_end(args);
}

void engineLogFlush()
{
    std::lock_guard<std::mutex> lock(writeLock);
    drainBefore(UINT64_MAX);
}

void engineLogStartWriter()
{
    writer.start();
}

void engineLogStopWriter()
{
    writer.stop();
}

unsigned engineLogDropped()
{
    return dropped.load(std::memory_order_relaxed);
}

AudioThreadScope::AudioThreadScope() : outer(!onAudioThread)
{
    onAudioThread = true;
}

AudioThreadScope::~AudioThreadScope()
{
    if (outer)
        onAudioThread = false;
}

LogHold::LogHold()
{
    ++holdDepth;
}

LogHold::~LogHold()
{
    if (--holdDepth > 0 || pending.empty())
        return;
    std::vector<PendingLine> lines;
    lines.swap(pending);
    std::lock_guard<std::mutex> lock(writeLock);
    for (const PendingLine& line : lines)
        writeLine(line);
}
