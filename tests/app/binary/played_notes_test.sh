#!/bin/sh
# The real organ played from the computer keyboard: the 8' drawbar of the
# upper manual is dragged out, the upper manual is given the focus and the
# keys a, d and g are typed; the paced test output must hold C5, E5 and G5.
# Then a is held: the rotary switch shows STOP from the start, so the held
# note must not swing with a turning rotor. Last, the About box is opened from
# the menu (the closed menu must not stay drawn under it) and closed with
# Return: the manual has the keys again, and h (A5) sounds.
# The recording and a screenshot with the drawbar pulled are kept.
set -eu
binary="$1"
checker="$2"
artefacts="$3"
swing="$4"
fail() {
    failed=1
    set +e
    echo "FAIL: $*" >&2
    screen_seen >&2
    exit 1
}
. "$(dirname "$0")/common.sh"
own_display "$@"
organ_home played.raw
"$binary" > /dev/null 2>&1 &
organ=$!
console_window || fail "no console window"
overlay_gone || fail "the start-up overlay never went away"

# The upper 8' drawbar: third of the upper row, pulled from the top to the bottom.
xdotool mousemove --window "$window" 360 110 mousedown 1
xdotool mousemove --window "$window" 360 200
xdotool mousemove --window "$window" 360 318 mouseup 1
# Focus the upper manual by a click on its lowest key, then type.
xdotool mousemove --window "$window" 290 420 click 1
poll console_focused || fail "the console has no keys after a click on its upper manual"
for key in a d g; do
    xdotool keydown "$key"
    sleep 0.6
    xdotool keyup "$key"
    sleep 0.2
done
sleep 1
xdotool keydown a
sleep 2.5
xdotool keyup a
sleep 0.3
mkdir -p "$artefacts"
import -window "$window" "$artefacts/drawbar-pulled.png"

about_shown() { xdotool search --onlyvisible --name "^About Corvanthe$" > /dev/null 2>&1; }
about_gone() { ! about_shown; }
# Help, the last menu, and its last item.
# The console where the Help menu will open, to check the menu leaves it.
under_menu() { import -window "$window" -crop 200x80+265+30 +repage "$work/$1.png" 2>/dev/null; }
under_menu before-menu
xdotool mousemove --window "$window" 290 10 click 1
poll menu_open || true
xdotool key Up Return
poll about_shown || fail "the About box did not open"
menu_left() {
    under_menu with-box
    [ "$(compare -metric AE -fuzz 10% "$work/before-menu.png" "$work/with-box.png" null: 2>&1)" -lt 200 ]
}
poll menu_left || { cp "$work/with-box.png" "$artefacts/menu-under-box.png"; fail "the closed menu stays drawn under the About box"; }
xdotool key Return
poll about_gone || true
# The console takes the focus back once the box has gone; on a loaded
# machine that can come after the box has vanished from the screen.
poll console_focused || true
sleep 0.3
xdotool keydown h
sleep 0.6
xdotool keyup h
# The output reaches the file behind the keys, further behind on a loaded
# machine: stop the organ once a second of sound beyond the release is kept.
kept() { stat -c %s "$work/played.raw" 2>/dev/null || echo 0; }
released=$(kept)
second_kept() { [ $(($(kept) - released)) -ge $((48000 * 2 * 4)) ]; }
poll second_kept || true
kill "$organ"
wait "$organ" 2>/dev/null || true
organ=""
cp "$work/played.raw" "$artefacts/played.raw"
"$checker" "$work/played.raw" 48000 523.25 659.26 783.99 880.00 || fail "a typed note is missing from the output"
"$swing" "$work/played.raw" 48000 6 1.5 || fail "the held note swings though the rotary switch shows STOP"
