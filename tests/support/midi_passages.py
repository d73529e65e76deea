#!/usr/bin/env python3
"""Plays fast MIDI passages into a pipe of the test sequencer, as raw bytes
at the times a player's keyboard would send them, and prints what it played.

    midi_passages.py PIPE runs [SEED]   everything let go at the end
    midi_passages.py PIPE held [SEED]   a run, then a chord on each manual held

Channels 1, 2 and 3 are the upper, lower and pedal manuals' own. The runs
are legato scales (each key struck before the last is let go), one key struck
over and over, a whole run in running status with note-ons of velocity 0 as
its note-offs, and seeded random flurries on all three manuals at once."""
import os
import random
import sys
import time

UPPER, LOWER, PEDAL = 0, 1, 2
MANUAL_RANGE = {UPPER: (36, 96), LOWER: (36, 96), PEDAL: (24, 48)}


class Passage:
    def __init__(self):
        self.events = []  # (time in s, channel, note, velocity, off as note-on 0, running status)
        self.held = set()

    def on(self, t, channel, note, velocity=100, running=False):
        self.events.append((t, channel, note, velocity, False, running))
        self.held.add((channel, note))

    def off(self, t, channel, note, as_note_on=False, running=False):
        self.events.append((t, channel, note, 0, as_note_on, running))
        self.held.discard((channel, note))


def legato_scales(p, t, channel, step_s, overlap_s):
    low, high = MANUAL_RANGE[channel]
    notes = list(range(low, high + 1)) + list(range(high - 1, low - 1, -1))
    for i, note in enumerate(notes):
        p.on(t + i * step_s, channel, note)
        p.off(t + i * step_s + step_s + overlap_s, channel, note)
    return t + len(notes) * step_s + overlap_s + step_s


def repeated_key(p, t, channel, note, times, step_s):
    for i in range(times):
        p.on(t + i * step_s, channel, note)
        p.off(t + i * step_s + step_s / 2, channel, note, as_note_on=i % 2 == 1)
    return t + times * step_s


def running_status_run(p, t, channel, step_s):
    low, high = MANUAL_RANGE[channel]
    for i, note in enumerate(range(low, high + 1, 2)):
        p.on(t + i * step_s, channel, note, running=True)
        p.off(t + i * step_s + 1.5 * step_s, channel, note, as_note_on=True, running=True)
    return t + (high - low) // 2 * step_s + 3 * step_s


def flurries(p, t, rng, count, gap_s):
    for _ in range(count):
        channel = rng.choice((UPPER, UPPER, LOWER, LOWER, PEDAL))
        low, high = MANUAL_RANGE[channel]
        note = rng.randint(low, high)
        start = t + rng.uniform(0, gap_s)
        length = rng.choice((0.001, 0.003, 0.008, 0.02, 0.06))
        p.on(start, channel, note, rng.randint(1, 127))
        p.off(start + length, channel, note, as_note_on=rng.random() < 0.5)
        t += gap_s
    return t + 0.1


def encode(events):
    """Bytes for each time, in the order the keyboard sends them; running
    status where a run asks for it and the status did not change."""
    out, status = [], None
    # The sort is stable: messages of one instant keep the order they were made in.
    for t, channel, note, velocity, as_note_on, running in sorted(events, key=lambda e: e[0]):
        kind = 0x90 if velocity > 0 or as_note_on else 0x80
        byte = kind | channel
        data = bytes([note, velocity if kind == 0x90 else 64 if not as_note_on else 0])
        message = data if running and status == byte else bytes([byte]) + data
        status = byte
        out.append((t, message))
    return out


def main():
    pipe, kind = sys.argv[1], sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 7)
    p = Passage()
    t = 0.0
    for channel in (UPPER, LOWER, PEDAL):
        t = legato_scales(p, t, channel, 0.004, 0.003)
    t = repeated_key(p, t, UPPER, 60, 40, 0.004)
    t = repeated_key(p, t, LOWER, 61, 40, 0.003)
    t = running_status_run(p, t, UPPER, 0.003)
    t = running_status_run(p, t, LOWER, 0.002)
    t = flurries(p, t, rng, 400, 0.003)
    if kind == "held":
        for channel, notes in ((UPPER, (60, 64, 67)), (LOWER, (48, 52, 55)), (PEDAL, (36,))):
            for note in notes:
                p.on(t, channel, note)
    elif kind != "runs":
        sys.exit("unknown passage " + kind)
    messages = encode(p.events)
    fd = os.open(pipe, os.O_WRONLY)
    start = time.monotonic()
    for t, message in messages:
        # A keyboard's timing, not a wait for the organ: each message goes at
        # its moment, so the passage reaches the organ as fast as it is played.
        delay = start + t - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        os.write(fd, message)
    os.close(fd)
    print("played %d messages in %.2f s, %d notes held" % (len(messages), time.monotonic() - start, len(p.held)))


if __name__ == "__main__":
    main()
