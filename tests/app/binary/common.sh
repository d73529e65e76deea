# Sourced by the real-binary tests: a display of their own, a temporary HOME
# that the organ plays into at the real rate, and the console's window.

# The calling script again, under a virtual display of its own: keys and
# clicks must reach only this organ.
own_display() {
    if [ -z "${CORVANTHE_OWN_DISPLAY:-}" ]; then
        CORVANTHE_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
    fi
}

# True once the command given succeeds, tried every tenth of a second at
# most the given number of times.
poll() {
    tries=$1
    shift
    for _ in $(seq 1 "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# $work: a temporary HOME with its XDG folders and a working folder (the
# current one from here on), removed at exit with the organ whose process is
# $organ. Its default ALSA device plays through the paced reader into the
# file $work/$1, or into nothing without one.
organ_home() {
    work=$(mktemp -d)
    organ=""
    trap organ_cleanup EXIT
    output=/dev/null
    [ $# -eq 0 ] || output="$work/$1"
    python3 "$(dirname "$0")/../../support/paced_output.py" --asoundrc "$output" 48000 > "$work/.asoundrc"
    mkdir -p "$work/cwd" "$work/.config" "$work/.local/share" "$work/.cache"
    export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" \
        XDG_CACHE_HOME="$work/.cache"
    cd "$work/cwd"
}

organ_cleanup() {
    if [ -n "$organ" ]; then
        kill "$organ" 2>/dev/null || true
        wait "$organ" 2>/dev/null || true
    fi
    rm -rf "$work"
}

# $window: the console's window. It may be made again (its title bar
# changes) before it takes the console's size: the one that has it. False,
# with the reason, when none comes.
console_window() {
    window=""
    for _ in $(seq 1 600); do
        for candidate in $(xdotool search --name "^CorvantheV2 Clean$" 2>/dev/null); do
            if [ "$(xdotool getwindowgeometry "$candidate" 2>/dev/null | sed -n 's/.*Geometry: //p')" = "1200x690" ]; then
                window=$candidate
                return 0
            fi
        done
        if ! kill -0 "$organ" 2>/dev/null; then
            echo "the organ exited before showing its window" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "no organ window of 1200x690" >&2
    return 1
}

# True while a popup menu or a combo box's list is on the screen: each is a
# window of its own named "menu". A menu whose item was chosen stays shown a
# moment after the command it chose has run: wait for menu_closed before
# looking for the next one.
menu_open() { [ -n "$(xdotool search --onlyvisible --name '^menu$' 2>/dev/null)" ]; }
menu_closed() { ! menu_open; }
# JUCE's menus ignore a click in their first quarter of a second (the
# release of the press that opened them): once one shows, a click waits that
# long. False when none shows.
menu_takes_clicks() { poll 100 menu_open && sleep 0.3; }

# True while the console's window has the keyboard focus.
console_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }

# True once the start-up overlay, which takes every click, has gone.
overlay_gone() { poll 300 console_bright; }
console_bright() {
    import -window "$window" "$work/shot.png" 2>/dev/null || return 1
    [ "$(convert "$work/shot.png" -format '%[fx:int(255*p{1,1}.r)]' info: 2>/dev/null || echo 0)" -gt 20 ]
}

# $wm: twm, on this display, once it manages windows; false when it never
# does. Its words go to $work/twm.log. Arguments are further lines of its
# settings (ClickToFocus, say).
wm_running() { xwininfo -root -tree | grep -q "TWM Icon Manager"; }
wm_up_or_gone() { wm_running || ! kill -0 "$wm" 2>/dev/null; }
# twm, now and then, stops at once with "unable to open display" on a display
# that other clients reach (seen twice in some forty runs, cause unknown):
# started again then, a few times at most.
start_wm() {
    # Xvfb has only its built-in fonts; placement must not wait for a click.
    cat > "$work/twmrc" <<'TWM'
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
RandomPlacement
UsePPosition "on"
NoGrabServer
TWM
    for line in "$@"; do echo "$line" >> "$work/twmrc"; done
    for _ in 1 2 3; do
        LC_ALL=C twm -f "$work/twmrc" >> "$work/twm.log" 2>&1 &
        wm=$!
        poll 50 wm_up_or_gone
        wm_running && return 0
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
    done
    wm=""
    return 1
}

# Fails a keyboard test with the words after the first: what it kept in
# $work (the keyboards now and at rest, and the other files named) goes to
# $artefacts as $test_name-<first word>.png and $test_name-<file>.
fail_keeping() {
    mkdir -p "$artefacts"
    [ -f "$work/keys.png" ] && cp "$work/keys.png" "$artefacts/$test_name-$1.png"
    for kept in rest.png $kept_files; do
        [ -f "$work/$kept" ] && cp "$work/$kept" "$artefacts/$test_name-$kept"
    done
    shift
    echo "FAIL: $*" >&2
    exit 1
}

# The three keyboards in $work/keys.png, compared with $work/rest.png, and
# the level of the output played into $work/played.raw.
# The three keyboards, in window coordinates.
keys() {
    import -window "$window" "$work/window.png" 2>/dev/null || return 1
    convert "$work/window.png" -crop 820x340+270+330 +repage "$work/keys.png" 2>/dev/null
}
differing() { compare -metric AE -fuzz 8% "$work/keys.png" "$work/rest.png" null: 2>&1 | sed 's/ .*//' || true; }
keys_at_rest() { keys && [ "$(differing)" = 0 ]; }
# Bytes of output kept so far.
kept() { stat -c %s "$work/played.raw" 2>/dev/null || echo 0; }
# The peak level (dB) of what was written after the given byte.
loudest_since() {
    python3 - "$work/played.raw" "$1" <<'PY'
import math, struct, sys
with open(sys.argv[1], "rb") as f:
    f.seek(max(0, int(sys.argv[2])) // 8 * 8)
    data = f.read()
samples = struct.unpack("<%di" % (len(data) // 4), data[: len(data) // 4 * 4])
peak = max((abs(s) for s in samples), default=0) / 2147483648.0
print(int(20 * math.log10(peak)) if peak > 0 else -200)
PY
}
# The peak level (dB) of the last tenth of a second (4800 frames of 8 bytes).
level() { loudest_since $(($(kept) - 38400)); }
silent() { [ "$(level)" -lt -60 ]; }
