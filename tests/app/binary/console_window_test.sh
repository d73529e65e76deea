#!/bin/sh
# Starts the real organ under an X display with a temporary HOME whose ALSA
# default output is a paced pipe, waits for its window, checks its size and title,
# waits until the start-up overlay has gone, and keeps a screenshot of the
# console as build/artefacts/console.png. A second launch must exit at once
# while the first keeps running.
set -eu
binary="$1"
artefacts="$2"

fail() {
    failed=1
    set +e
    echo "FAIL: $*" >&2
    screen_seen >&2
    exit 1
}
. "$(dirname "$0")/common.sh"
own_display "$@"
organ_home
"$binary" > "$work/stdout.log" 2> "$work/stderr.log" &
organ=$!
console_window || fail "no console window titled 'CorvantheV2 Clean' of 1200x690"
overlay_gone || fail "the start-up overlay never went away"

mkdir -p "$artefacts"
import -window root "$artefacts/console.png"

# A second instance gives way to the first.
timeout 20 "$binary" > /dev/null 2>&1 || fail "the second launch failed or did not exit"
kill -0 "$organ" 2>/dev/null || fail "the first instance stopped when the second was launched"
xdotool search --name "^CorvantheV2 Clean$" > "$work/windows"
[ "$(wc -l < "$work/windows")" -eq 1 ] || fail "a second window appeared"
echo "console window shown: 1200x690; screenshot in $artefacts/console.png"
