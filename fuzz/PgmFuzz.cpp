// Feeds arbitrary bytes to the .pgm reader as a file, into a fresh table.
#include "engine_host/program.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // fmemopen refuses an empty buffer, and an empty file holds nothing to read.
    if (size == 0)
        return 0;
    progs_module* progs = allocProgs();
    if (!progs)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (file) {
        const int rv = readProgrammeStream(progs, file, "fuzz.pgm");
        fclose(file);
        if (rv != 0 && rv != 2)
            __builtin_trap();
        // Whatever the file held, every stored name stays terminated.
        for (const programme& p : progs->programmes)
            if (strnlen(p.name, sizeof p.name) > static_cast<size_t>(programmeNameLength))
                __builtin_trap();
    }
    freeProgs(progs);
    return 0;
}
