// What the audio thread holds once it has taken every queued event: tests
// of the whole console ask the engine itself which keys sound.
#pragma once

#include "WaitLimit.h"
#include "engine/tonegen.h"
#include "engine_host/CorvantheAudioEngine.h"
#include "engine_host/engine_instance.h"

// Upper-manual keys down in the tone generator; -1 when the audio thread did not keep up.
inline int upperKeysDown(const CorvantheAudioEngine& engine)
{
    auto* e = engine.getEngineHandle();
    if (!waitUntil([e] { return e->ring_read.load() == e->ring_write.load(); }))
        return -1;
    // A callback that took the last word may still be rendering it.
    const auto seen = e->callback_count.load();
    if (!waitUntil([e, seen] { return e->callback_count.load() > seen + 1; }))
        return -1;
    return e->modules.tonegen->upperKeysDown;
}
