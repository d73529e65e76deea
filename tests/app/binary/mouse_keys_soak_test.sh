#!/bin/sh
# A soak of the on-screen manuals and pedals of the real organ, played with the
# mouse under load: random presses, glides, releases outside the keys, and the
# routing menu opened and closed, while busy loops keep cores of the machine
# occupied. After the last release the keyboards must look as they did at rest
# and the output must fall silent. Screenshots of keyboards that stayed wrong
# are kept. It plays for 20 s, or for SOAK_SECONDS seconds when that is set
# (a longer hunt by hand: SOAK_SECONDS=600 ctest -R MouseSoak).
set -eu
binary="$(readlink -f "$1")"
artefacts="$2"
seconds="${SOAK_SECONDS:-20}"
support="$(readlink -f "$(dirname "$0")/../../support")"

test_name=mouse-keys-soak
kept_files=gestures.log
fail() { fail_keeping "$@"; }
. "$(dirname "$0")/common.sh"
own_display "$@"
organ_home played.raw
"$binary" > "$work/stdout.log" 2>&1 &
organ=$!
load=""
stop_load() { for pid in $load; do kill "$pid" 2>/dev/null || true; done; }
trap 'status=$?; stop_load; organ_cleanup "$status"' EXIT
console_window || fail start "no console window"
overlay_gone || fail start "the start-up overlay never went away"

# The upper 8' drawbar pulled out, so the upper manual sounds.
xdotool mousemove --window "$window" 360 110 mousedown 1
xdotool mousemove --window "$window" 360 200
xdotool mousemove --window "$window" 360 318 mouseup 1
xdotool mousemove 1590 990

poll silent || fail start "the organ sounds before anything is played"
keys && cp "$work/keys.png" "$work/rest.png"
poll keys_at_rest || fail start "the keyboards do not keep still at rest"

# Three busy loops: the machine is shared.
for _ in 1 2 3; do
    sh -c 'while :; do :; done' &
    load="$load $!"
done

# Seeded gestures over the three keyboards and around them (window
# coordinates), each one xdotool call, for the given number of seconds.
python3 - "$window" "$seconds" > "$work/gestures.log" <<'PY'
import random, subprocess, sys, time
window, seconds = sys.argv[1], float(sys.argv[2])
rng = random.Random(40)
def xdo(*args):
    subprocess.run(["xdotool", *args], check=False)
    print(" ".join(args), flush=True)
def somewhere(on_keys=True):
    if on_keys:
        return str(rng.randint(280, 1080)), str(rng.choice([rng.randint(335, 445), rng.randint(460, 570), rng.randint(612, 685)]))
    return str(rng.randint(0, 1300)), str(rng.randint(0, 750))  # xdotool takes no negative positions
# The menu's window, named "menu", once the organ has shown it: at most the
# given seconds.
def menu_shows(limit):
    give_up = time.monotonic() + limit
    while time.monotonic() < give_up:
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^menu$"],
                               capture_output=True, check=False)
        if shown.stdout.strip():
            return True
    return False
end = time.monotonic() + seconds
down = False
gestures = 0
while time.monotonic() < end:
    r = rng.random()
    if not down and r < 0.4:
        xdo("mousemove", "--window", window, *somewhere(), "mousedown", "1")
        down = True
    elif down and r < 0.6:
        xdo("mousemove", "--window", window, *somewhere(rng.random() < 0.8))  # a glide
    elif down and r < 0.85:
        xdo("mousemove", "--window", window, *somewhere(rng.random() < 0.7), "mouseup", "1")
        down = False
    elif not down and r < 0.9:
        # The routing menu opened on a keyboard and closed again.
        xdo("mousemove", "--window", window, *somewhere(), "click", "3")
        menu_shows(5.0)
        xdo("key", "Escape")
    gestures += 1
if down:
    xdo("mouseup", "1")
print("gestures", gestures, flush=True)
PY
stop_load
load=""
xdotool mousemove 1590 990
# A menu still open from the last gesture is closed.
menu_open && xdotool key Escape
poll keys_at_rest || fail soak "keys stay lit after the last release ($(differing) pixels)"
poll silent || fail soak "the organ still sounds after the last release"
kill -0 "$organ" 2>/dev/null || fail end "the organ died"
echo "$(tail -n 1 "$work/gestures.log") in ${seconds} s under three busy loops: no key lit, silence"
