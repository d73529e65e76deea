// What the engine was sent, read from its event ring while no audio callback
// takes the words (the stream stopped, or a bare instance).
#pragma once

#include "engine_host/ring.h"

#include <cstdint>
#include <vector>

// Every word waiting in the ring, oldest first; the ring is empty afterwards.
inline std::vector<uint32_t> drainRing(corvanthe_engine* engine)
{
    std::vector<uint32_t> words;
    uint32_t word;
    while (ringTake(engine, &word))
        words.push_back(word);
    return words;
}
