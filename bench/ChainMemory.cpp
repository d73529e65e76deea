// Memory of one engine: the instance's heap size, and the process's peak
// resident size after it rendered ten seconds of the full chain with sixteen
// keys. Prints "instance_MB <x> peak_RSS_MB <y>" on one line.
#include "Workloads.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Large blocks come from mmap and are counted apart from the heap's arenas.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// VmHWM from /proc/self/status, in kB; -1 when it cannot be read.
long peakResidentKb()
{
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kb = strtol(line + 6, nullptr, 10);
    fclose(f);
    return kb;
}

} // namespace

int main()
{
    // The engine's log lines and PortAudio's probing stay out of the report.
    fflush(stdout);
    const int reportFd = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);

    const size_t before = heapInUse();
    corvanthe_engine* e = bench::createEngine();
    const size_t instanceBytes = heapInUse() - before;
    if (!e) {
        dprintf(reportFd, "engine creation failed\n");
        return 1;
    }
    bench::prepare(e, bench::sixteenKeys());
    float out[2 * bench::callbackFrames];
    for (int i = 0; i < 10 * bench::sampleRate / bench::callbackFrames; ++i)
        portaudio_callback(nullptr, out, bench::callbackFrames, nullptr, 0, e);
    const long peakKb = peakResidentKb();
    bench::destroyEngine(e);
    dprintf(reportFd, "instance_MB %.2f peak_RSS_MB %.2f\n", static_cast<double>(instanceBytes) / (1024.0 * 1024.0),
            static_cast<double>(peakKb) / 1024.0);
    return peakKb < 0 ? 1 : 0;
}
