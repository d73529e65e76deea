#!/bin/sh
# Starts the real organ under an X display with a temporary HOME whose ALSA
# default output is a paced pipe, waits for its window, checks its size and title,
# waits until the start-up overlay has gone, and keeps a screenshot of the
# console as build/artefacts/console.png. A second launch must exit at once
# while the first keeps running.
set -eu
binary="$1"
artefacts="$2"

# A display of its own: keys and clicks must reach only this organ.
if [ -z "${CORVANTHE_OWN_DISPLAY:-}" ]; then
    CORVANTHE_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

work=$(mktemp -d)
first=""
cleanup() {
    if [ -n "$first" ]; then
        kill "$first" 2>/dev/null || true
        wait "$first" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Paced like a sound card, so the output does not run ahead and fill the disk.
pacer=$(readlink -f "$(dirname "$0")/../../support/paced_output.py")
cat > "$work/.asoundrc" <<ASOUND
pcm.!default {
    type plug
    slave { pcm "paced" format S32_LE rate 48000 channels 2 }
}
pcm.paced {
    type file
    slave.pcm "null"
    file "|python3 $pacer /dev/null 48000"
    format "raw"
}
ASOUND
mkdir -p "$work/cwd" "$work/.config"
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
cd "$work/cwd"

"$binary" > "$work/stdout.log" 2> "$work/stderr.log" &
first=$!

# Generous: the first start may be slow on a loaded machine.
window=""
for _ in $(seq 1 600); do
    window=$(xdotool search --name "^CorvantheV2 Clean$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$first" 2>/dev/null || fail "the organ exited before showing its window"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'CorvantheV2 Clean'"

# The window may be made again (its title bar changes) before it takes the
# console's size: look for the one that has it.
geometry=""
for _ in $(seq 1 300); do
    for candidate in $(xdotool search --name "^CorvantheV2 Clean$" 2>/dev/null); do
        geometry=$(xdotool getwindowgeometry "$candidate" 2>/dev/null | sed -n 's/.*Geometry: //p')
        if [ "$geometry" = "1200x690" ]; then
            window=$candidate
            break 2
        fi
    done
    sleep 0.1
done
[ "$geometry" = "1200x690" ] || fail "window is ${geometry:-gone}, not 1200x690"

# The overlay dims the whole console; once gone, the menu bar's corner shows undimmed.
overlay_gone=""
for _ in $(seq 1 300); do
    import -window "$window" "$work/shot.png" 2>/dev/null || true
    pixel=$(convert "$work/shot.png" -format '%[fx:int(255*p{1,1}.r)]' info: 2>/dev/null || echo 0)
    if [ "${pixel:-0}" -gt 20 ]; then
        overlay_gone=yes
        break
    fi
    sleep 0.1
done
[ -n "$overlay_gone" ] || fail "the start-up overlay never went away"

mkdir -p "$artefacts"
import -window root "$artefacts/console.png"

# A second instance gives way to the first.
timeout 20 "$binary" > /dev/null 2>&1 || fail "the second launch failed or did not exit"
kill -0 "$first" 2>/dev/null || fail "the first instance stopped when the second was launched"
xdotool search --name "^CorvantheV2 Clean$" > "$work/windows"
[ "$(wc -l < "$work/windows")" -eq 1 ] || fail "a second window appeared"
echo "console window shown: $geometry; screenshot in $artefacts/console.png"
