// A running engine on the test's ALSA file device, for the rotary-speaker
// tests that read back what reached the engine.
#pragma once

#include "TestAudioDevice.h"
#include "engine/whirl.h"
#include "engine_host/CorvantheAudioEngine.h"
#include "engine_host/engine_instance.h"

#include <gtest/gtest.h>

struct RunningEngine {
    RunningEngine() { EXPECT_TRUE(facade.initialize(48000, 256, "test output")); }
    ~RunningEngine() { facade.stop(); }
    const whirl_module& whirl() const { return *facade.getEngineHandle()->modules.whirl; }

    TestAudioDevice device;  // first: it sets HOME and ALSA's configuration
    CorvantheAudioEngine facade;
};

// The engine's rotor fields, in the parameters' order from hornRpmSlow on.
inline std::array<float, 8> rotorFields(const whirl_module& w)
{
    return { w.hornSlowRpm, w.hornFastRpm, w.drumSlowRpm, w.drumFastRpm,
             w.hornAccelerationS, w.hornDecelerationS, w.drumAccelerationS, w.drumDecelerationS };
}
