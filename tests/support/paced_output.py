#!/usr/bin/env python3
"""The far end of a test audio output: ALSA's file plugin pipes the raw
stereo 32-bit frames here, and reading them no faster than real time paces
the organ's stream as a sound card would. The frames are kept in the file
named by the first argument (raw, interleaved); the second is the rate."""
import sys
import time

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
