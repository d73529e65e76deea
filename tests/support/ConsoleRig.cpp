/*
 * Brings the engine to the state the test asks for, then builds consoles on it, one at a time.
 */
#include "ConsoleRig.h"

#include "MessagePump.h"
#include "midi/MidiRecorder.h"

#include <gtest/gtest.h>

ConsoleRig::ConsoleRig(Stream stream)
{
    if (stream == Stream::unopened)
        return;
    EXPECT_TRUE(engine.initialize(48000, 256, {})) << "the engine did not open the test output";
    if (stream == Stream::stopped)
        engine.stop();
}

CorvantheUIComponent& ConsoleRig::open(StartUp startUp)
{
    // Assigning alone would build the new console while the old one lives, whose end would then
    // stop the engine under the new one.
    console.reset();
    console = std::make_unique<CorvantheUIComponent>(&engine, clock);
    console->getRecorder().setClock([this] { return clock.getMillisecondCounter() / 1000.0; });
    pumpMessages();
    if (startUp == StartUp::passed) {
        // The overlay hides 5.3 s in; the sound check is over by then.
        clock.advance(6000);
        pumpMessages();
    }
    return *console;
}
