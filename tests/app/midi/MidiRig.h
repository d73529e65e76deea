// The MIDI side as the console builds it, on a real engine whose stream is
// stopped so every word it is sent stays in its event ring for the test to
// read (or running, for the calls made only while it runs); test devices and
// a manual clock stand in for ALSA and the timer.
#pragma once

#include "midi/ManualConfigManager.h"
#include "midi/MidiInputManager.h"
#include "midi/MidiLearnManager.h"

#include "JucePrinters.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "RingWords.h"
#include "TestAudioDevice.h"
#include "TestMidiDevices.h"

#include <gtest/gtest.h>

#include <vector>

inline uint32_t noteOnWord(int channel0, int note, int velocity)
{
    return packEvent(eventNoteOn, channel0, note, velocity);
}
inline uint32_t noteOffWord(int channel0, int note) { return packEvent(eventNoteOff, channel0, note, 0); }

inline ManualConfiguration rule(int channel, int transpose, const char* device, int low, int high)
{
    ManualConfiguration c;
    c.midiChannel = channel;
    c.octaveTranspose = transpose;
    c.midiDevice = device;
    c.noteMin = low;
    c.noteMax = high;
    return c;
}

class MidiRig {
public:
    explicit MidiRig(bool running = false)
    {
        EXPECT_TRUE(engine.initialize(48000, 256, "test output"));
        if (!running)
            engine.stop();
        drain();
        input = std::make_unique<MidiInputManager>(learn, engine, notes, devices, scheduler);
        input->setManualConfigManager(&routing);
    }

    std::vector<uint32_t> drain() { return drainRing(engine.getEngineHandle()); }

    void setRules(const ManualConfiguration& upper, const ManualConfiguration& lower, const ManualConfiguration& pedal)
    {
        routing.setConfig(ManualType::Upper, upper);
        routing.setConfig(ManualType::Lower, lower);
        routing.setConfig(ManualType::Pedal, pedal);
    }

    TestAudioDevice audio;  // first: its HOME holds every per-user file of the test
    CorvantheAudioEngine engine;
    TestMidiDevices devices;
    ManualScheduler scheduler;
    ManualConfigManager routing { devices };
    MidiLearnManager learn;
    NoteHolders notes { &engine };
    std::unique_ptr<MidiInputManager> input;
};
