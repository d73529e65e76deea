/*
 * Carries MIDI events from the calling threads to the audio callback through a circular buffer of
 * packed words. The public calls pack their arguments and store them under the producers' lock,
 * while the callback takes words out in the same order without one. The sides meet only in
 * ring_write and ring_read: each stores its own index with release and loads the other's with
 * acquire. A full ring drops the new event and keeps the queued ones.
 */
#include "ring.h"

#include "engine_instance.h"

void ringEnqueue(corvanthe_engine* e, uint32_t word, const char* dropMessage)
{
    bool dropped = false;
    {
        std::lock_guard<std::mutex> producers(e->ring_producer_lock);
        const uint64_t write = e->ring_write.load(std::memory_order_relaxed);
        const uint64_t next = (write + 1) & ringMask;
        // One slot stays empty, so equal indices can only mean an empty ring: with write at 2047
        // and read at 0, next wraps to 0 and the ring counts as full.
        if (next == e->ring_read.load(std::memory_order_acquire)) {
            dropped = true;
        } else {
            e->event_ring[write] = word;
            // Moved only after the word is in its slot: this release store is what lets ringTake
            // see it.
            e->ring_write.store(next, std::memory_order_release);
        }
    }
    // Reported outside the lock: the report writes to standard error.
    if (dropped)
        report_engine_error(e, dropMessage);
}

size_t ringFill(const corvanthe_engine* e)
{
    const uint64_t write = e->ring_write.load(std::memory_order_acquire);
    const uint64_t read = e->ring_read.load(std::memory_order_acquire);
    // The mask keeps the difference right after a wrap: write 3 and read 2046 give 5.
    return static_cast<size_t>((write - read) & ringMask);
}

bool ringTake(corvanthe_engine* e, uint32_t* word)
{
    const uint64_t read = e->ring_read.load(std::memory_order_relaxed);
    if (read == e->ring_write.load(std::memory_order_acquire))
        return false;
    *word = e->event_ring[read];
    // Stored after the copy, because a producer may reuse the slot from here on.
    e->ring_read.store((read + 1) & ringMask, std::memory_order_release);
    return true;
}

/* ---- enqueue functions --------------------------------------------------- */

void corvanthe_engine_note_on(corvanthe_engine* e, int channel, int note, int velocity)
{
    if (e)
        ringEnqueue(e, packEvent(eventNoteOn, channel, note, velocity), "MIDI queue full - Note On dropped");
}

void corvanthe_engine_note_off(corvanthe_engine* e, int channel, int note)
{
    if (e)
        ringEnqueue(e, packEvent(eventNoteOff, channel, note, 0), "MIDI queue full - Note Off dropped");
}

void corvanthe_engine_control_change(corvanthe_engine* e, int channel, int controller, int value)
{
    if (e)
        ringEnqueue(e, packEvent(eventControlChange, channel, controller, value), "MIDI queue full - CC dropped");
}

void corvanthe_engine_program_change(corvanthe_engine* e, int channel, int program)
{
    if (e)
        ringEnqueue(e, packEvent(eventProgramChange, channel, program, 0), "MIDI queue full - PC dropped");
}

// All sixteen words go in under one hold of the producers' lock, so no other
// event lands between them; the drop reports wait until the lock is released.
void corvanthe_engine_all_notes_off(corvanthe_engine* e)
{
    if (!e)
        return;
    int dropped = 0;
    {
        std::lock_guard<std::mutex> producers(e->ring_producer_lock);
        for (int channel = 0; channel < 16; ++channel) {
            const uint64_t write = e->ring_write.load(std::memory_order_relaxed);
            const uint64_t next = (write + 1) & ringMask;
            if (next == e->ring_read.load(std::memory_order_acquire)) {
                ++dropped;
                // Goes on instead of breaking off: the callback may free slots meanwhile, so later
                // channels can still fit.
                continue;
            }
            e->event_ring[write] = packEvent(eventControlChange, channel, 123, 0);
            e->ring_write.store(next, std::memory_order_release);
        }
    }
    for (int i = 0; i < dropped; ++i)
        report_engine_error(e, "MIDI queue full - CC dropped");
}
