#!/bin/sh
# The sound stream dies while a note sounds: the paced reader behind the
# ALSA output is killed, as an unplugged interface would go. Within a second
# the console must say the organ is silent (its power lamp dark red) and a
# key pressed then must light nothing; Options > Audio/MIDI > "Appliquer"
# with the format unchanged must start the stream again, the sign go and a
# held note be heard in the output again. Screenshots:
# build/artefacts/stream-lost.png (the console saying so).
set -eu
binary=$(readlink -f "$1")
artefacts=$2
. "$(dirname "$0")/common.sh"
own_display "$@"
mkdir -p "$artefacts"
test_name=stream-lost

fail() {
    import -window root "$artefacts/stream-lost-failure.png" 2>/dev/null || true
    echo "FAIL: $*" >&2
    cat "$work/stderr.log" >&2 2>/dev/null || true
    exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
sounds() { [ "$(level)" -gt -40 ]; }
# The paced reader and the shell that ALSA starts it through.
readers() {
    for child in $(pgrep -P "$organ"); do
        case "$(cat "/proc/$child/cmdline" 2>/dev/null | tr '\0' ' ')" in
        *paced_output.py*) echo "$child $(pgrep -P "$child" | tr '\n' ' ')" ;;
        esac
    done
}

organ_home played.raw
"$binary" > "$work/stdout.log" 2> "$work/stderr.log" &
organ=$!
console_window || fail "no console window"
overlay_gone || fail "the start-up overlay never went away"
# The upper 8' drawbar pulled out, so that a note of the upper manual sounds.
xdotool mousemove --window "$window" 360 110 mousedown 1
xdotool mousemove --window "$window" 360 200
xdotool mousemove --window "$window" 360 318 mouseup 1
# The typed keys go to the upper manual once its lowest key was clicked.
xdotool mousemove --window "$window" 290 420 click 1
rest_pointer
poll 50 lamp_is_lit || fail "the power lamp is not lit while the organ sounds ($(pixel 1161 12))"
poll 50 keys_at_rest || true
keys || fail "no picture of the keys"
cp "$work/keys.png" "$work/rest.png"

# A typed note, held while the stream dies.
poll 100 console_focused || fail "the console does not have the keys"
xdotool keydown h
poll 50 sounds || fail "the held note is not heard (level $(level) dB)"
reader=$(readers | tr '\n' ' ')
[ -n "$(echo "$reader" | tr -d ' ')" ] || fail "no paced reader found"
killed=$(now_ms)
# shellcheck disable=SC2086
kill -9 $reader
# A second is the goal. A look takes several hundred milliseconds on two
# busy cores, so the sign is timed by when the looks began: late only if a
# look begun a second or more after the kill still found no sign.
sign_seen() {
    look_began=$(now_ms)
    lamp_is_dark_red && return 0
    last_miss=$look_began
    return 1
}
last_miss=$killed
poll sign_seen || fail "the power lamp does not show the organ silent ($(pixel 1161 12))"
seen=$((look_began - killed))
import -window "$window" "$artefacts/stream-lost.png"
[ $((last_miss - killed)) -lt 1000 ] || fail "no sign yet $((last_miss - killed)) ms after the stream died"
grep -q "Audio stream ended" "$work/stderr.log" || fail "the end of the stream was not logged"
xdotool keyup h
sleep 0.3

# A key pressed now lights nothing.
xdotool keydown j
sleep 0.4
keys || fail "no picture of the keys"
lit=$(differing)
xdotool keyup j
[ "$lit" = 0 ] || fail_keeping lost "a typed key lights while the stream is lost ($lit pixels)"
lamp_is_dark_red || fail "the power lamp changed after the keys"

# Options > Audio/MIDI..., the format as it is, Apply.
xdotool mousemove --window "$window" 40 12 click 1
menu_takes_clicks || fail "the Options menu did not open"
xdotool key Down Return
poll 100 shows "Parametres Audio / MIDI" || fail "the Audio/MIDI dialog did not open"
dialog=$(titled "Parametres Audio / MIDI")
xdotool mousemove --window "$dialog" 304 438 click 1
poll 100 gone "Parametres Audio / MIDI" || fail "Apply did not close the dialog"
shows "Erreur audio" && fail "Apply says the audio did not start"
rest_pointer
poll 100 lamp_is_lit || fail "the sign stays after Apply ($(pixel 1161 12))"

# The sound comes back: a held note reaches the output again, once the
# restarted engine's start-up steps have sent the controls.
sleep 4
poll 100 console_focused || fail "the console does not have the keys after Apply"
xdotool keydown h
poll 100 sounds || fail "no sound after Apply (level $(level) dB)"
xdotool keyup h
echo "PASS: the sign showed by ${seen} ms after the stream died ($artefacts/stream-lost.png); Apply brought the sound back"
