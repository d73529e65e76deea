#!/bin/sh
# The real organ played from the computer keyboard: the 8' drawbar of the
# upper manual is dragged out, the upper manual is given the focus and the
# keys a, d and g are typed; the paced test output must hold C5, E5 and G5.
# Then a is held: the rotary switch shows STOP from the start, so the held
# note must not swing with a turning rotor. Last, the About box is opened from
# the menu and closed with Return: the manual has the keys again, and h (A5)
# sounds.
# The recording and a screenshot with the drawbar pulled are kept.
set -eu
binary="$1"
checker="$2"
artefacts="$3"
swing="$4"
pacer="$(dirname "$0")/../../support/paced_output.py"

# A display of its own: keys and clicks must reach only this organ.
if [ -z "${CORVANTHE_OWN_DISPLAY:-}" ]; then
    CORVANTHE_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

work=$(mktemp -d)
organ=""
cleanup() {
    if [ -n "$organ" ]; then
        kill "$organ" 2>/dev/null || true
        wait "$organ" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat > "$work/.asoundrc" <<ASOUND
pcm.!default {
    type plug
    slave { pcm "paced" format S32_LE rate 48000 channels 2 }
}
pcm.paced {
    type file
    slave.pcm "null"
    file "|python3 $(readlink -f "$pacer") $work/played.raw 48000"
    format "raw"
}
ASOUND
mkdir -p "$work/.config"
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
cd "$work"
"$binary" > /dev/null 2>&1 &
organ=$!

window=""
for _ in $(seq 1 600); do
    window=$(xdotool search --name "^CorvantheV2 Clean$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no organ window"
# The window may be made again (its title bar changes) before it takes the
# console's size: keep the one that has it.
for _ in $(seq 1 300); do
    for candidate in $(xdotool search --name "^CorvantheV2 Clean$" 2>/dev/null); do
        if [ "$(xdotool getwindowgeometry "$candidate" 2>/dev/null | sed -n 's/.*Geometry: //p')" = "1200x690" ]; then
            window=$candidate
            break 2
        fi
    done
    sleep 0.1
done
# The start-up overlay takes every click until it goes.
for _ in $(seq 1 300); do
    import -window "$window" "$work/shot.png" 2>/dev/null || true
    [ "$(convert "$work/shot.png" -format '%[fx:int(255*p{1,1}.r)]' info: 2>/dev/null || echo 0)" -gt 20 ] && break
    sleep 0.1
done

# The upper 8' drawbar: third of the upper row, pulled from the top to the bottom.
xdotool mousemove --window "$window" 360 110 mousedown 1
xdotool mousemove --window "$window" 360 200
xdotool mousemove --window "$window" 360 318 mouseup 1
# Focus the upper manual by a click on its lowest key, then type.
xdotool mousemove --window "$window" 290 420 click 1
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
windows_shown() { xdotool search --onlyvisible --name "" 2>/dev/null | wc -l; }
# Help, the last menu (its window is one more on the screen), and its last item.
before=$(windows_shown)
xdotool mousemove --window "$window" 290 10 click 1
for _ in $(seq 1 100); do [ "$(windows_shown)" -gt "$before" ] && break; sleep 0.1; done
xdotool key Up Return
for _ in $(seq 1 100); do about_shown && break; sleep 0.1; done
about_shown || fail "the About box did not open"
xdotool key Return
for _ in $(seq 1 100); do about_shown || break; sleep 0.1; done
# The console takes the focus back once the box has gone; on a loaded
# machine that can come after the box has vanished from the screen.
for _ in $(seq 1 100); do [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break; sleep 0.1; done
sleep 0.3
xdotool keydown h
sleep 0.6
xdotool keyup h
# The output reaches the file behind the keys, further behind on a loaded
# machine: stop the organ once a second of sound beyond the release is kept.
kept() { stat -c %s "$work/played.raw" 2>/dev/null || echo 0; }
released=$(kept)
for _ in $(seq 1 300); do [ $(($(kept) - released)) -ge $((48000 * 2 * 4)) ] && break; sleep 0.1; done
kill "$organ"
wait "$organ" 2>/dev/null || true
organ=""
cp "$work/played.raw" "$artefacts/played.raw"
"$checker" "$work/played.raw" 48000 523.25 659.26 783.99 880.00 || fail "a typed note is missing from the output"
"$swing" "$work/played.raw" 48000 6 1.5 || fail "the held note swings though the rotary switch shows STOP"
