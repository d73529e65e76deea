// The event ring: 2048 packed MIDI words, producers serialised by
// ring_producer_lock, one consumer (the audio callback) that takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>

struct corvanthe_engine;

constexpr uint32_t eventNoteOff = 0x80;
constexpr uint32_t eventNoteOn = 0x90;
constexpr uint32_t eventControlChange = 0xB0;
constexpr uint32_t eventProgramChange = 0xC0;

// Kind in bits 0-7, channel in 8-11, first data byte in 16-22, second in 24-30.
inline uint32_t packEvent(uint32_t kind, int channel, int data1, int data2)
{
    return kind | ((static_cast<uint32_t>(channel) & 0x0F) << 8) | ((static_cast<uint32_t>(data1) & 0x7F) << 16) |
           ((static_cast<uint32_t>(data2) & 0x7F) << 24);
}

// The three bytes of the MIDI message a word carries, channel back in the status.
inline void unpackEvent(uint32_t word, unsigned char bytes[3])
{
    bytes[0] = static_cast<unsigned char>((word & 0xFF) | ((word >> 8) & 0x0F));
    bytes[1] = static_cast<unsigned char>((word >> 16) & 0xFF);
    bytes[2] = static_cast<unsigned char>((word >> 24) & 0xFF);
}

// Queues one word; when the ring is full, drops it and reports dropMessage.
void ringEnqueue(corvanthe_engine* engine, uint32_t word, const char* dropMessage);
// Events queued now, 0..2047.
size_t ringFill(const corvanthe_engine* engine);
// Consumer side: takes the oldest word into *word; false when the ring is empty.
bool ringTake(corvanthe_engine* engine, uint32_t* word);
