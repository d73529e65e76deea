#!/bin/sh
# Learning on the real organ, cancelled with Escape wherever it was started:
# from a drawbar's learn menu (the menu had the keyboard, so Escape used to
# reach nothing) and from the MIDI controls window (whose window used to
# cover the overlay and its Cancel). The overlay must show in front, go on
# Escape, and the controls window come back; nothing is learned.
set -eu
binary="$1"
artefacts="$2"

fail() {
    failed=1
    set +e
    mkdir -p "$artefacts"
    import -window root "$artefacts/midi-learn-failed.png" 2>/dev/null || true
    echo "FAIL: $*" >&2
    screen_seen >&2
    exit 1
}
. "$(dirname "$0")/common.sh"
own_display "$@"
organ_home
"$binary" > /dev/null 2>&1 &
organ=$!
console_window || fail "no console window"

# The mean grey of the console's left end, which the centred controls window
# leaves clear: the learning overlay dims it to a third.
grey() {
    import -window "$window" "$work/shot.png" 2>/dev/null || return 1
    convert "$work/shot.png" -crop 200x500+10+100 -colorspace Gray -format '%[fx:int(255*mean)]' info: 2>/dev/null || echo 0
}
dimmed() { g=$(grey) && [ "$g" -lt 50 ]; }
undimmed() { g=$(grey) && [ "$g" -gt 70 ]; }
controls_window() { xdotool search --onlyvisible --name "^MIDI Controls Configuration$" 2>/dev/null | head -n 1; }
controls_shown() { [ -n "$(controls_window)" ]; }

overlay_gone || fail "the start-up overlay never went away"

# From the learn menu of the upper 8' drawbar.
xdotool mousemove --window "$window" 360 110 click 3
menu_takes_clicks || fail "the learn menu did not open"
xdotool mousemove_relative 40 55 click 1
poll dimmed || fail "Learn MIDI Controller... showed no overlay"
xdotool key Escape
poll undimmed || fail "Escape did not cancel learning started from the learn menu"

# From the MIDI controls window: Options, MIDI Controls..., then Learn on Upper 16'.
poll menu_closed || fail "the learn menu stays open"
xdotool mousemove --window "$window" 20 10 click 1
menu_takes_clicks || fail "the Options menu did not open"
xdotool mousemove --window "$window" 60 62 click 1
poll controls_shown || fail "the MIDI controls window did not open"
controls=$(controls_window)
sleep 0.5
xdotool mousemove --window "$controls" 461 217 click 1
poll dimmed || fail "Learn in the controls window showed no overlay"
controls_shown && fail "the controls window covers the overlay"
mkdir -p "$artefacts"
import -window root "$artefacts/midi-learn-from-controls.png"
xdotool key Escape
poll undimmed || fail "Escape did not cancel learning started from the controls window"
poll controls_shown || fail "the controls window did not come back after learning"

[ -e "$work/.config/Corvanthe/midi_mappings.xml" ] && fail "a cancelled learning wrote midi_mappings.xml"
echo "learning cancelled by Escape from the learn menu and from the controls window"
