#!/bin/sh
# Fast MIDI passages played into the real organ from a MIDI keyboard: the
# ALSA sequencer is stood in for by a library of the tests (LD_PRELOAD) that
# presents "Corvanthe Test Keyboard" and plays what midi_passages.py writes
# into its pipe. The organ finds the keyboard by itself. After the last
# note-off of legato runs, repeated keys, running status, velocity-0
# note-offs and random flurries on all three manuals, the keyboards must look
# as they did at rest and the output must fall silent. Then a passage that
# ends with chords held: Panic must leave no key lit and nothing sounding.
# Last, a computer key held while the Audio/MIDI dialog takes the focus and
# restarts the engine: once it is let go, no key is lit and nothing sounds.
# Screenshots of the keyboards that stayed wrong are kept.
set -eu
binary="$(readlink -f "$1")"
sequencer="$(readlink -f "$2")"
artefacts="$3"
support="$(readlink -f "$(dirname "$0")/../../support")"

test_name=fast-midi-keys
kept_files=dialog.png
fail() {
    mkdir -p "$artefacts"
    # What the screen showed, and its windows by name.
    import -window root "$artefacts/$test_name-$1-screen.png" 2>/dev/null || true
    for shown in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
        echo "$shown $(xdotool getwindowname "$shown" 2>/dev/null)"
    done > "$artefacts/$test_name-$1-windows.txt"
    fail_keeping "$@"
}
. "$(dirname "$0")/common.sh"
own_display "$@"
organ_home played.raw
mkfifo "$work/keyboard"
CORVANTHE_TEST_MIDI_PIPES="$work/keyboard" CORVANTHE_TEST_MIDI_LOG="$work/midi.log" LD_PRELOAD="$sequencer" \
    "$binary" > "$work/stdout.log" 2>&1 &
organ=$!
console_window || fail start "no console window"
overlay_gone || fail start "the start-up overlay never went away"
# Auto-detection opens the keyboard, and JUCE's input thread then polls it.
keyboard_open() {
    grep -q "^connected Corvanthe Test Keyboard$" "$work/midi.log" 2>/dev/null && grep -q "^listening$" "$work/midi.log"
}
poll keyboard_open || fail start "the organ never opened the test keyboard"

# The upper 8' drawbar pulled out, so the upper manual sounds.
xdotool mousemove --window "$window" 360 110 mousedown 1
xdotool mousemove --window "$window" 360 200
xdotool mousemove --window "$window" 360 318 mouseup 1
# The pointer off the window: a key under it is drawn highlighted.
xdotool mousemove 1590 990

keys_lit() { keys && [ "$(differing)" != 0 ]; }
wait_for_rest() { poll keys_at_rest; }
sounding() { [ "$(level)" -gt -40 ]; }
wait_for_silence() { poll silent; }

wait_for_silence || fail start "the organ sounds before anything is played"
# At rest: the same picture twice in a row.
keys && cp "$work/keys.png" "$work/rest.png"
wait_for_rest || fail start "the keyboards do not keep still at rest"

# Which key a flurry leaves drawn depends on when the window paints: three
# seeds give the fault three chances.
for seed in 1 2 3; do
    before=$(kept)
    python3 "$support/midi_passages.py" "$work/keyboard" runs "$seed"
    wait_for_rest || fail runs "keys stay lit after the last note-off of fast passages, seed $seed ($(differing) pixels)"
    wait_for_silence || fail runs "the organ still sounds after the last note-off, seed $seed"
    [ "$(loudest_since "$before")" -gt -40 ] || fail runs "the passages of seed $seed did not sound"
done

python3 "$support/midi_passages.py" "$work/keyboard" held 11
poll keys_lit || fail held "the held chords light no key"
poll sounding || fail held "the held chords do not sound"
# Panic, on the lid between the knobs.
xdotool mousemove --window "$window" 775 97 click 1
xdotool mousemove 1590 990
wait_for_rest || fail panic "keys stay lit after Panic ($(differing) pixels)"
wait_for_silence || fail panic "the organ still sounds after Panic"

# A computer key held on the upper manual while the Audio/MIDI dialog takes
# the focus and restarts the engine at another buffer size, let go after.
dialog_shown() { xdotool search --onlyvisible --name "Audio / MIDI" 2>/dev/null | head -n 1; }
xdotool mousemove --window "$window" 290 420 click 1
xdotool mousemove 1590 990
poll console_focused || true
xdotool keydown a
poll keys_lit || fail typed "the held computer key lights no key"
# Options, then Audio/MIDI...
xdotool mousemove --window "$window" 20 10 click 1
poll menu_open || fail typed "the Options menu did not open"
xdotool key Down Return
dialog_open() { [ -n "$(dialog_shown)" ]; }
poll dialog_open || fail typed "the Audio/MIDI dialog did not open"
dialog=$(dialog_shown)
poll menu_closed || fail typed "the Options menu stays open over the dialog"
import -window root "$work/dialog.png"
# Another buffer size, then Apply: the engine starts its stream again.
started() { grep -c "Stream opened successfully" "$work/stdout.log" 2>/dev/null || true; }
restarted() { [ "$(started)" -gt "$before" ]; }
before=$(started)
xdotool mousemove --window "$dialog" 302 160 click 1
poll menu_open || fail typed "the buffer sizes did not open"
xdotool key Down Down Return
poll menu_closed || fail typed "the buffer sizes did not close"
import -window root "$work/dialog.png"
xdotool mousemove --window "$dialog" 305 437 click 1
poll restarted || fail typed "Apply did not restart the engine"
xdotool keyup a
dialog_closed() { [ -z "$(dialog_shown)" ]; }
poll dialog_closed || xdotool mousemove --window "$dialog" 425 437 click 1
xdotool mousemove 1590 990
# The restart's overlay dims the console for a few seconds.
poll keys_at_rest || fail typed "a key held while the dialog restarted the engine stays lit ($(differing) pixels)"
wait_for_silence || fail typed "the organ still sounds after the held key was let go"

kill -0 "$organ" 2>/dev/null || fail end "the organ died"
echo "no key lit after the fast passages, after Panic, nor after a restart with a key held"
