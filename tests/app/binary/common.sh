# Sourced by the real-binary tests: a display of their own, a temporary HOME
# that the organ plays into at the real rate, and the console's window.

# The calling script again, under a virtual display of its own: keys and
# clicks must reach only this organ. The server picks a free number itself:
# two tests (of this checkout or another) that looked for one at the same
# moment could be given the same.
own_display() {
    if [ -z "${CORVANTHE_OWN_DISPLAY:-}" ]; then
        CORVANTHE_OWN_DISPLAY=1 exec "$(dirname "$0")/../../../scripts/with-displays" 1 "$0" "$@"
    fi
}

# How long a wait for what another process does (the X server, a window
# manager, the organ, its sound output) may take before the test fails: long
# enough for a machine whose two cores are busy with other work as well.
wait_limit=60

# True once the command given succeeds, tried every tenth of a second until
# $wait_limit seconds have passed. A leading count of tries, as older callers
# give, is ignored: the limit is the one above. What it waited for last, and
# how long, is kept in $last_wait for a failure's words.
poll() {
    case ${1:-} in '' | *[!0-9]*) ;; *) shift ;; esac
    poll_start=$(date +%s)
    until "$@"; do
        if [ $(($(date +%s) - poll_start)) -ge "$wait_limit" ]; then
            last_wait="$* (not so after $wait_limit s)"
            return 1
        fi
        sleep 0.1
    done
    last_wait="$* (so after $(($(date +%s) - poll_start)) s)"
}
last_wait=""

# What the screen shows, for a failure's words: the window with the keys and
# every window shown, by id and name. It never fails.
screen_seen() {
    seen_focus=$(xdotool getwindowfocus 2>/dev/null || echo none)
    echo "keys in: $seen_focus \"$(xdotool getwindowname "$seen_focus" 2>/dev/null || true)\""
    printf 'windows shown:'
    for seen in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
        printf ' %s "%s"' "$seen" "$(xdotool getwindowname "$seen" 2>/dev/null || true)"
    done
    echo
    [ -z "$last_wait" ] || echo "last wait: $last_wait"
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

say_unchecked_failure() {
    if [ "$1" -ne 0 ] && [ -z "${failed:-}" ]; then
        echo "FAIL: a step with no check of its own failed (status $1)" >&2
        screen_seen >&2
    fi
}
# Also called, with the script's status, by the scripts' own exit traps. A
# script that stops on a failing step no check looked at (set -e) says so,
# with what the screen showed, rather than leave a bare status behind.
organ_cleanup() {
    cleanup_status=${1:-$?}
    set +e
    say_unchecked_failure "$cleanup_status"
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
    console_found() {
        for candidate in $(xdotool search --name "^CorvantheV2 Clean$" 2>/dev/null); do
            if [ "$(xdotool getwindowgeometry "$candidate" 2>/dev/null | sed -n 's/.*Geometry: //p')" = "1200x690" ]; then
                window=$candidate
                return 0
            fi
        done
        ! kill -0 "$organ" 2>/dev/null && return 0
        return 1
    }
    poll console_found || {
        echo "no organ window of 1200x690 after $wait_limit s" >&2
        return 1
    }
    [ -n "$window" ] || {
        echo "the organ exited before showing its window" >&2
        return 1
    }
}

# The window shown under exactly the title given: its id, or nothing.
titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
shows() { [ -n "$(titled "$1")" ]; }
gone() { ! shows "$1"; }
# A click at the place given in the window given.
click_in() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# The pointer to rest in the console's lower left corner, clear of every key
# and control, so that none is drawn highlighted under it.
rest_pointer() { xdotool mousemove --window "$window" 8 682; }

# A pixel of the console's window, as "red green blue".
pixel() {
    import -window "$window" "$work/pixel.png" 2>/dev/null || return 1
    convert "$work/pixel.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
# The power lamp, right of the status line and left of the connection dot.
lamp_is_dark_red() {
    # shellcheck disable=SC2046
    set -- $(pixel 1161 12)
    [ "$1" -gt 90 ] && [ "$2" -lt 60 ] && [ "$3" -lt 60 ]
}
lamp_is_lit() {
    # shellcheck disable=SC2046
    set -- $(pixel 1161 12)
    [ "$2" -gt 150 ] && [ "$1" -lt 120 ]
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
menu_takes_clicks() { poll menu_open && sleep 0.3; }

# True while the console's window has the keyboard focus.
console_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }

# True once the start-up overlay, which takes every click, has gone.
overlay_gone() { poll console_bright; }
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
        poll wm_up_or_gone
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
    failed=1
    set +e
    mkdir -p "$artefacts"
    [ -f "$work/keys.png" ] && cp "$work/keys.png" "$artefacts/$test_name-$1.png"
    for kept in rest.png $kept_files; do
        [ -f "$work/$kept" ] && cp "$work/$kept" "$artefacts/$test_name-$kept"
    done
    step=$1
    shift
    echo "FAIL ($step): $*" >&2
    [ -f "$artefacts/$test_name-$step.png" ] && echo "keyboards: $artefacts/$test_name-$step.png" >&2
    screen_seen >&2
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
# The keyboards' picture in $work/keys.png once two taken a moment apart
# agree: what the pointer last did is drawn.
keys_settled() {
    keys || return 1
    cp "$work/keys.png" "$work/keys-before.png"
    sleep 0.3
    keys && [ "$(compare -metric AE -fuzz 8% "$work/keys.png" "$work/keys-before.png" null: 2>&1 | sed 's/ .*//')" = 0 ]
}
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
