#!/bin/sh
# The organ asked for an audio format that cannot start, nor can the one it
# ran: once the box that says so is answered and the Audio/MIDI dialog
# closed, the console must say, for as long as it lasts, that it is silent
# (its power lamp dark red and a line in the menu bar's row), and a key
# pressed with the mouse or typed must light nothing and have that line say
# why. Screenshots: build/artefacts/silent-organ.png (the console saying it
# is silent) and silent-organ-key.png (a key held down meanwhile).
set -eu
binary=$(readlink -f "$1")
artefacts=$2
. "$(dirname "$0")/common.sh"
own_display "$@"
mkdir -p "$artefacts"
test_name=silent-organ

fail() {
    failed=1
    set +e
    import -window root "$artefacts/silent-organ-failure.png" 2>/dev/null || true
    echo "FAIL: $*" >&2
    cat "$work/stderr.log" >&2 2>/dev/null || true
    screen_seen >&2
    exit 1
}

focused_on_box() { [ "$(xdotool getwindowfocus 2>/dev/null || echo 0)" = "$(titled "Erreur audio")" ]; }

# The status line in the menu bar's row, compared with how it was while the
# organ sounded: the text of the line changes many pixels of it.
status_row() { import -window "$window" -crop 800x19+340+3 +repage "$work/$1.png" 2>/dev/null; }
status_changed() {
    status_row status-now || return 1
    difference=$(compare -metric AE -fuzz 8% "$work/status-sounding.png" "$work/status-now.png" null: 2>&1 || true)
    [ "${difference%% *}" -gt 300 ] 2>/dev/null
}
# The line stands out after a key: its left end, where the right-aligned
# text does not reach, is filled amber.
line_stands_out() {
    # shellcheck disable=SC2046
    set -- $(pixel 346 12)
    [ "$1" -gt 200 ] && [ "$2" -gt 140 ] && [ "$3" -lt 120 ]
}
line_settled() { ! line_stands_out; }

organ_home played.raw
"$binary" > "$work/stdout.log" 2> "$work/stderr.log" &
organ=$!
console_window || fail "no console window"
overlay_gone || fail "the start-up overlay never went away"
rest_pointer
sleep 0.5
poll lamp_is_lit || fail "the power lamp is not lit while the organ sounds ($(pixel 1161 12))"
status_row status-sounding || fail "no picture of the status row"

# No output at all from here on: the chosen format cannot start, nor the old one.
printf 'pcm.!default {\n    type hw\n    card 9\n}\n' > "$work/asoundrc.broken"
mv "$work/asoundrc.broken" "$HOME/.asoundrc"

# Options > Audio/MIDI..., 44 100 Hz (one above the 48 000 Hz it shows), Apply.
xdotool mousemove --window "$window" 40 12 click 1
menu_takes_clicks || fail "the Options menu did not open"
xdotool key Down Return
poll shows "Parametres Audio / MIDI" || fail "the Audio/MIDI dialog did not open"
dialog=$(titled "Parametres Audio / MIDI")
click_in "$dialog" 302 131
menu_takes_clicks || fail "the sample rates did not open"
xdotool key Up Return
poll menu_closed || fail "the sample rates stay open"
click_in "$dialog" 304 438
poll shows "Erreur audio" || fail "no box says the audio did not start"
import -window root "$artefacts/silent-organ-box.png"
# OK, the box's last button, which Escape presses.
poll focused_on_box || fail "the box opened without the keys"
xdotool key Escape
poll gone "Erreur audio" || fail "the box was not answered"
dialog=$(titled "Parametres Audio / MIDI")
if [ -n "$dialog" ]; then
    click_in "$dialog" 5 5
    xdotool key Escape
    poll gone "Parametres Audio / MIDI" || fail "Escape did not close the Audio/MIDI dialog"
fi
rest_pointer
sleep 0.5

# What the console says, lastingly.
poll lamp_is_dark_red || fail "the power lamp does not show the organ silent ($(pixel 1161 12))"
poll status_changed || fail "no line on the console says it is silent (pixels changed: ${difference:-none})"
import -window "$window" "$artefacts/silent-organ.png"
sleep 3
lamp_is_dark_red || fail "the power lamp went back while nothing sounds"
status_changed || fail "the line went away while nothing sounds"

# A key pressed with the mouse, then one typed, light nothing and say why.
# The pointer rests on the key first: the key under it is drawn highlighted.
kept_files=""
xdotool mousemove --window "$window" 606 430
poll keys_settled || fail "the keys never came to rest under the pointer"
cp "$work/keys.png" "$work/rest.png"
xdotool mousedown 1
# The line stands out for a few seconds: looked at first.
poll line_stands_out || fail "a key pressed with the mouse did not have the line say why ($(pixel 346 12))"
import -window "$window" "$artefacts/silent-organ-key.png"
keys || fail "no picture of the keys"
[ "$(differing)" = 0 ] || fail_keeping mouse "a key pressed with the mouse lights while nothing sounds ($(differing) pixels)"
xdotool mouseup 1
poll line_settled || fail "the line kept standing out"
xdotool keydown h
poll line_stands_out || fail "a typed key did not have the line say why"
keys || fail "no picture of the keys"
typed=$(differing)
xdotool keyup h
[ "$typed" = 0 ] || fail_keeping typed "a typed key lights while nothing sounds ($typed pixels)"
lamp_is_dark_red || fail "the power lamp changed after the keys"
echo "PASS: the console says it is silent ($artefacts/silent-organ.png) and its keys light nothing"
