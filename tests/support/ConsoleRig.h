// The whole console as the organ runs it, for the tests that play it: the
// engine on the test output in a temporary HOME, the console's timed steps on
// a manual clock. A fixture that inherits it reaches the parts by their names.
#pragma once

#include "CorvantheUIComponent.h"
#include "ManualScheduler.h"
#include "TestAudioDevice.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <memory>

class ConsoleRig {
public:
    enum class Stream {
        running,
        stopped,   // every word the console sends stays in the event ring
        unopened,  // the engine never initialised: nothing here needs sound
    };
    enum class StartUp { passed, pending };

    explicit ConsoleRig(Stream stream = Stream::running);

    // A new console on the engine, its recorder on the manual clock, once the
    // message loop has taken its first turn; passed: the clock is then past
    // the start-up overlay and the sound check. The last console goes first,
    // and stops the engine as it goes.
    CorvantheUIComponent& open(StartUp startUp = StartUp::passed);

    TestAudioDevice device;  // first: its HOME holds every per-user file of the test
    CorvantheAudioEngine engine;
    ManualScheduler clock;
    std::unique_ptr<CorvantheUIComponent> console;
};
