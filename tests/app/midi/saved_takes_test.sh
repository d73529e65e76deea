#!/bin/sh
# Takes saved by the real recorder, read by another program: the recorder's
# console tests save their .mid files into a folder of this script, then
# Debian's own python3 reads each with mido (python3-mido, which
# scripts/setup installs), and every note_on must have a later note_off of
# its channel and note.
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
files = sorted(glob.glob(sys.argv[1] + "/*.mid"))
if len(files) < 2:
    sys.exit("FAIL: expected the saved takes, found %s" % files)
bad = 0
for name in files:
    sounding = {}
    for track in mido.MidiFile(name).tracks:
        t = 0
        for m in track:
            t += m.time
            if m.type == "note_on" and m.velocity > 0:
                sounding.setdefault((m.channel, m.note), []).append(t)
            elif m.type in ("note_on", "note_off") and sounding.get((m.channel, m.note)):
                sounding[(m.channel, m.note)].pop(0)
    hung = {k: v for k, v in sounding.items() if v}
    notes = sum(1 for tr in mido.MidiFile(name).tracks for m in tr if m.type == "note_on" and m.velocity > 0)
    print("%s: %d note_on, %d without a later note_off %s" % (name.split("/")[-1], notes, sum(map(len, hung.values())), hung or ""))
    bad += len(hung)
sys.exit(1 if bad else 0)
PY
