#!/bin/sh
# Notes typed on the computer keyboard follow their keys in the real organ,
# under no window manager, twm and twm whose focus follows clicks. With the
# upper 8' pulled and upper C2 clicked: a and g held across a mouse press on
# a lower key sound on until they are let go; h held, then let go inside each
# menu of the bar and inside a right-click learn menu, ends its note within
# 50 ms of its release and leaves its key dark; h held through Panic sounds
# again at its next press. The release is timed in the output itself: C4,
# held from a MIDI keyboard (the test stand-in for the ALSA sequencer), is let
# go at the same moment, and its note ends at once.
# Failures keep a screenshot in the artefacts folder.
set -eu
binary=$(readlink -f "$1")
checker=$(readlink -f "$2")
sequencer=$(readlink -f "$3")
artefacts=$4
. "$(dirname "$0")/common.sh"
own_display "$@"
mkdir -p "$artefacts"
test_name=typed-notes
setting=start
fail() {
    import -window root "$artefacts/$test_name-$setting-failure.png" 2>/dev/null || true
    echo "FAIL ($setting, ${row:-start}): $*" >&2
    exit 1
}

bytes_per_ms=$((48000 * 2 * 4 / 1000))
# The audio kept from the given byte on holds each pitch given, for at least
# the given bytes.
holds_pitches() {
    tail -c +"$(($1 + 1))" "$work/played.raw" | head -c "$2" > "$work/segment.raw"
    shift 2
    "$checker" "$work/segment.raw" 48000 "$@" > "$work/pitches.txt"
}
# The level (dB) of the quietest 50 ms of the given milliseconds from the byte given.
quietest_since() {
    python3 - "$work/played.raw" "$1" "$2" "$bytes_per_ms" <<'PY'
import math, struct, sys
path, start, length, per_ms = sys.argv[1], int(sys.argv[2]) // 8 * 8, int(sys.argv[3]), int(sys.argv[4])
with open(path, "rb") as f:
    f.seek(start)
    data = f.read(length * per_ms)
samples = struct.unpack("<%di" % (len(data) // 4), data[: len(data) // 4 * 4])
window = 50 * per_ms // 4
levels = []
for i in range(0, len(samples) - window + 1, window):
    part = samples[i : i + window]
    r = math.sqrt(sum(s * s for s in part) / len(part)) / 2147483648.0
    levels.append(int(20 * math.log10(r)) if r > 0 else -200)
print(min(levels, default=-200))
PY
}
enough_since() { [ $(($(kept) - $1)) -ge "$2" ]; }
# Milliseconds from the end of C4 to the end of A5 (h) in the output, from
# the byte given on: where each pitch falls 10 dB below its held level.
release_ms() {
    python3 - "$work/played.raw" "$1" "$bytes_per_ms" <<'PY'
import math, struct, sys
path, start, per_ms = sys.argv[1], int(sys.argv[2]) // 8 * 8, int(sys.argv[3])
with open(path, "rb") as f:
    f.seek(max(0, start))
    data = f.read(1500 * per_ms)
words = struct.unpack("<%di" % (len(data) // 4), data[: len(data) // 4 * 4])
mono = [(words[i] + words[i + 1]) / 4294967296.0 for i in range(0, len(words) - 1, 2)]
rate, window, hop = 48000, 480, 120  # 10 ms windows every 2.5 ms
def ends(hz):
    k = 2 * math.cos(2 * math.pi * hz / rate)
    levels = []
    for at in range(0, len(mono) - window, hop):
        s1 = s2 = 0.0
        for x in mono[at : at + window]:
            s1, s2 = x + k * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - k * s1 * s2
        levels.append(10 * math.log10(power) if power > 0 else -200.0)
    loudest = max(range(len(levels)), key=lambda n: levels[n])
    for n in range(loudest, len(levels)):
        if levels[n] < levels[loudest] - 10:
            return n
    return None
a5, c4 = ends(880.0), ends(261.63)
print(9999 if a5 is None or c4 is None else int((a5 - c4) * 2.5))
PY
}
# The three keyboards as at rest.
keys_dark() { keys && [ "$(differing)" = 0 ]; }

midi() { printf "$1" > "$work/keyboard"; }
# h and C4 held, then let go together as the step given says; prints how
# long h sounded past C4.
released_after() {
    midi '\220\074\144'
    xdotool keydown h
    sleep 0.4
    $1
    at=$(kept)
    xdotool keyup h
    midi '\200\074\000'
    poll 100 enough_since "$at" $((bytes_per_ms * 1500)) || fail "the output stopped"
    release_ms "$at"
}
on_the_manual() { :; }
# A menu of the bar, open while h is let go; a click on the lid closes it.
bar_menu() {
    poll 100 menu_closed || fail "a menu stays open"
    xdotool mousemove --window "$window" "$1" 12 click 1
    menu_takes_clicks || fail "the menu at $1 did not open"
}
options_menu() { bar_menu 40; }
record_menu() { bar_menu 120; }
advanced_menu() { bar_menu 210; }
help_menu() { bar_menu 290; }
# The reverb knob's learn menu.
learn_menu() {
    poll 100 menu_closed || fail "a menu stays open"
    xdotool mousemove --window "$window" 562 97 click 3
    menu_takes_clicks || fail "the learn menu did not open"
}
close_menu() {
    xdotool mousemove --window "$window" 700 45 click 1
    poll 100 menu_closed || fail "the menu stays open after a click on the lid"
    rest_pointer
}

run() {
    setting=$1
    row=""
    case $setting in
    twm) start_wm || fail "no window manager started: $(cat "$work/twm.log")" ;;
    twm-click) start_wm ClickToFocus || fail "no window manager started: $(cat "$work/twm.log")" ;;
    esac
    rm -rf "${XDG_CONFIG_HOME:?}"/* "${XDG_DATA_HOME:?}"/* "$work/rest.png"
    rm -f "$work/midi.log"
    CORVANTHE_TEST_MIDI_PIPES="$work/keyboard" CORVANTHE_TEST_MIDI_LOG="$work/midi.log" LD_PRELOAD="$sequencer" \
        "$binary" > "$work/stdout-$setting.log" 2>&1 &
    organ=$!
    console_window || fail "no console window"
    overlay_gone || fail "the start-up overlay never went away"
    poll 300 keyboard_open || fail "the organ never opened the test keyboard"

    # The upper 8' pulled out, and upper C2 clicked: the manual has the keys.
    xdotool mousemove --window "$window" 360 110 mousedown 1
    xdotool mousemove --window "$window" 360 200
    xdotool mousemove --window "$window" 360 318 mouseup 1
    xdotool mousemove --window "$window" 290 430 click 1
    rest_pointer
    sleep 1
    keys && cp "$work/keys.png" "$work/rest.png"

    row=chord
    xdotool keydown a g
    sleep 0.5
    xdotool mousemove --window "$window" 606 550 mousedown 1
    sleep 0.3
    xdotool mouseup 1
    rest_pointer
    sleep 0.5
    from=$(kept)
    sleep 1.2
    xdotool keyup a g
    poll 100 enough_since "$from" $((bytes_per_ms * 1000)) || fail "the output stopped"
    quietest=$(quietest_since "$from" 1000)
    [ "$quietest" -gt -45 ] || fail "a and g fell to $quietest dB after a press on the lower manual"
    sleep 1
    silent || fail "a and g sound on after their release"
    poll 30 keys_dark || fail "keys stay lit after a and g were let go ($(differing) pixels)"

    # The manual given the keys again; h let go on it, then inside each menu.
    xdotool mousemove --window "$window" 290 430 click 1
    rest_pointer
    for menu in on_the_manual options_menu record_menu advanced_menu help_menu learn_menu; do
        row=$menu
        took=$(released_after "$menu")
        [ "$menu" = on_the_manual ] || close_menu
        [ "$took" -le 50 ] || fail "h let go ended its note $took ms after its release"
        poll 30 keys_dark || fail "h stays lit after its release ($(differing) pixels)"
        echo "$setting, $menu: h ended $took ms after its release"
        xdotool mousemove --window "$window" 290 430 click 1
        rest_pointer
    done

    row=panic
    xdotool keydown h
    sleep 0.4
    xdotool mousemove --window "$window" 775 97 click 1
    rest_pointer
    sleep 0.3
    xdotool keyup h
    sleep 0.5
    from=$(kept)
    xdotool keydown h
    sleep 0.6
    xdotool keyup h
    poll 100 enough_since "$from" $((bytes_per_ms * 1500)) || fail "the output stopped"
    holds_pitches "$from" $((bytes_per_ms * 1500)) 880.00 ||
        fail "after Panic h is silent: $(tr '\n' ' ' < "$work/pitches.txt")"

    kill -INT "$organ"
    status=0
    wait "$organ" || status=$?
    organ=""
    [ "$status" -eq 0 ] || fail "the organ ended with status $status"
    if [ -n "$wm" ]; then
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
        wm=""
    fi
}

keyboard_open() {
    grep -q "^connected Corvanthe Test Keyboard$" "$work/midi.log" 2>/dev/null && grep -q "^listening$" "$work/midi.log"
}

organ_home played.raw
mkfifo "$work/keyboard"
wm=""
trap '[ -z "$wm" ] || kill "$wm" 2>/dev/null; organ_cleanup' EXIT
run plain
run twm
run twm-click
echo "typed notes sound until their keys' release, wherever the keys are, and again after Panic"
