#!/bin/sh
# Takes saved by the real recorder, read by another program: the recorder's
# console tests save their .mid files into a folder of this script, then
# Debian's own python3 reads each with mido (python3-mido, which
# scripts/setup installs), and every note_on must have a later note_off of
# its channel and note, the tracks merged and each track on its own, and
# no note is struck again while it sounds (each note heard once).
set -eu
tests="$(readlink -f "$1")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/takes"
/usr/bin/python3 -c 'import mido' || { echo "FAIL: /usr/bin/python3 has no mido (scripts/setup installs python3-mido)" >&2; exit 1; }
CORVANTHE_SAVED_TAKES="$work/takes" xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$tests" --gtest_filter='RecorderOnTheConsole.*' > "$work/tests.log" 2>&1 \
    || { cat "$work/tests.log" >&2; echo "FAIL: the recorder's console tests failed" >&2; exit 1; }
/usr/bin/python3 - "$work/takes" <<'PY'
import glob, sys, mido

def unended(tracks):
    # Every note_on (velocity > 0) that no later note_off of its channel and
    # note ends, with the times of the note_ons heard while one sounds.
    sounding, again = {}, []
    for track in tracks:
        t = 0
        for m in track:
            t += m.time
            key = (getattr(m, "channel", None), getattr(m, "note", None))
            if m.type == "note_on" and m.velocity > 0:
                if sounding.get(key):
                    again.append((key, t))
                sounding.setdefault(key, []).append(t)
            elif m.type in ("note_on", "note_off") and sounding.get(key):
                sounding[key].pop(0)
    return {k: v for k, v in sounding.items() if v}, again

files = sorted(glob.glob(sys.argv[1] + "/*.mid"))
if len(files) < 2:
    sys.exit("FAIL: expected the saved takes, found %s" % files)
bad = 0
for name in files:
    f = mido.MidiFile(name)
    # As a player hears it, the tracks merged; and as a program that keeps
    # each track apart reads it.
    merged_hung, merged_again = unended([mido.merge_tracks(f.tracks)])
    apart = [unended([track]) for track in f.tracks]
    notes = sum(1 for tr in f.tracks for m in tr if m.type == "note_on" and m.velocity > 0)
    apart_hung = sum(len(v) for h, _ in apart for v in h.values())
    print("%s: %d note_on, merged: %d without a later note_off %s, %d struck while sounding %s; "
          "track by track: %d without a later note_off"
          % (name.split("/")[-1], notes, sum(map(len, merged_hung.values())), merged_hung or "",
             len(merged_again), merged_again or "", apart_hung))
    bad += sum(map(len, merged_hung.values())) + len(merged_again) + apart_hung
sys.exit(1 if bad else 0)
PY
