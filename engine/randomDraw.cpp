/*
 * Forwards each draw through one swappable function pointer, at first wrapping rand.
 */
#include "randomDraw.h"

#include <cstdlib>

static_assert(RAND_MAX == randomDrawMax, "click bursts divide draws by 2147483647");

static int libraryRandom()
{
    return rand();
}

static random_source currentSource = libraryRandom;

int drawRandom()
{
    return currentSource();
}

void setRandomSource(random_source source)
{
    // Never stores null, so drawRandom can call the pointer unchecked.
    currentSource = source ? source : libraryRandom;
}
