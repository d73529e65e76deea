#!/usr/bin/env python3
"""The far end of a test audio output: ALSA's file plugin pipes the raw
stereo 32-bit frames here, and reading them no faster than real time paces
the organ's stream as a sound card would. The frames are kept in the file
named by the first argument (raw, interleaved); the second is the rate.

    paced_output.py --asoundrc FILE RATE

prints the .asoundrc that makes this the default output, keeping into FILE
(/dev/null to keep nothing): a plain file would fill at the disk's speed, a
plain null device would let the audio thread spin."""
import os
import sys
import time

if sys.argv[1] == "--asoundrc":
    print("""pcm.!default {
    type plug
    slave { pcm "paced" format S32_LE rate %s channels 2 }
}
pcm.paced {
    type file
    slave.pcm "null"
    file "|%s %s %s %s"
    format "raw"
}""" % (sys.argv[3], sys.executable, os.path.realpath(__file__), sys.argv[2], sys.argv[3]))
    sys.exit(0)

# Reads raw stereo S32 frames at the real-time rate and keeps them.
rate, channels, width = int(sys.argv[2]), 2, 4
out = open(sys.argv[1], "wb")
start = time.monotonic()
total = 0
inp = sys.stdin.buffer
while True:
    chunk = inp.read(rate * channels * width // 100)
    if not chunk:
        break
    out.write(chunk)
    total += len(chunk)
    ahead = total / (rate * channels * width) - (time.monotonic() - start)
    if ahead > 0:
        time.sleep(ahead)
