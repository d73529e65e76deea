#!/bin/sh
# The application's start-up and idle cost, measured on the real binary under
# a virtual X display with a temporary HOME whose ALSA output is a file:
#  - time from launch to the first painted console frame (the window shows
#    the cabinet's wood through the start-up overlay);
#  - the process's CPU share of one core over 10 s once the overlay has gone
#    (console shown, engine running at the real-time rate, no key held).
# Goals: first frame under 1 s, idle under 3 % of one core.
set -eu
binary=$(readlink -f "$1")
# A display of its own: keys and clicks must reach only this organ.
if [ -z "${CORVANTHE_OWN_DISPLAY:-}" ]; then
    CORVANTHE_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
work=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# A paced output: the far end of the pipe reads at the real-time rate.
pacer=$(readlink -f "$(dirname "$0")/../tests/support/paced_output.py")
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
mkdir -p "$work/.config"
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
cd "$work"

now_ms() { date +%s%3N; }
# The lid's wood at console (600, 50): red well above blue, even when dimmed.
is_painted() {
    import -window "$1" "$work/frame.png" 2>/dev/null || return 1
    convert "$work/frame.png" -format "%[fx:p{600,50}.r - p{600,50}.b > 0.02]" info: 2>/dev/null | grep -q 1
}

start=$(now_ms)
"$binary" > /dev/null 2>&1 &
pid=$!
window=""
painted=""
while [ $(( $(now_ms) - start )) -lt 30000 ]; do
    if [ -z "$window" ]; then
        window=$(xdotool search --name "^CorvantheV2 Clean$" 2>/dev/null | head -n 1) || true
    fi
    if [ -n "$window" ] && is_painted "$window"; then
        painted=$(now_ms)
        break
    fi
done
[ -n "$painted" ] || { echo "no console frame within 30 s" >&2; exit 1; }
echo "first console frame: $(( painted - start )) ms (goal < 1000 ms)"

# Past the start-up overlay and its timed steps.
sleep 6
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep 10
after=$(ticks)
awk -v d=$((after - before)) -v hz="$hz" 'BEGIN {
    printf "idle CPU: %.1f %% of one core over 10 s, audio included (goal < 3 %%)\n", d * 100 / (hz * 10) }'
