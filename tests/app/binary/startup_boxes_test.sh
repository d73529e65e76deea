#!/bin/sh
# Starts the real organ the way a new user does, on a display of its own, once
# under a window manager and once without one:
# - quit cleanly (exit status 0) and killed, each three times, as soon as the
#   window shows: the next start opens no box and its console takes a drag of
#   a drawbar at once;
# - with an unreadable settings.xml, routing and MIDI mappings: the three
#   notices come one after another, each the top-most window with the
#   keyboard focus, and Return answers each; the console then answers.
# Without a window manager it also starts with a read-only settings folder
# (the file stays where it is, the notice is answered) and with a read-only
# ~/.config, where a second launch still gives way to the first.
# Screenshots go to build/artefacts/startup-*.png.
set -eu
binary=$(readlink -f "$1")
artefacts="$2"

. "$(dirname "$0")/common.sh"
own_display "$@"
# Mounts of our own, so a folder can be made read-only (for root too) without privileges.
if [ -z "${CORVANTHE_OWN_MOUNTS:-}" ]; then
    CORVANTHE_OWN_MOUNTS=1 exec unshare -rm "$0" "$@"
fi

work=$(mktemp -d)
organ=""
wm=""
cleanup() {
    say_unchecked_failure $?
    for p in $organ $wm; do
        kill -9 "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    umount "$work/.config" 2>/dev/null || true
    umount "$work/.config/CorvantheV2Dirty" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    failed=1
    set +e
    xwininfo -root -tree > "$work/tree.txt" 2>&1 || true
    import -window root "$artefacts/startup-failure.png" 2>/dev/null || true
    echo "FAIL ($setting): $*" >&2
    cat "$work/stderr.log" >&2 2>/dev/null || true
    cat "$work/tree.txt" >&2
    screen_seen >&2
    exit 1
}
mkdir -p "$artefacts"

python3 "$(dirname "$0")/../../support/paced_output.py" --asoundrc /dev/null 48000 > "$work/.asoundrc"
mkdir -p "$work/cwd"
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
cd "$work/cwd"
config="$work/.config"
boxes="^(CorvantheV2 - .*|Settings|MIDI Routing|MIDI Mappings)$"

fresh_config() {
    rm -rf "$config"
    mkdir -p "$config/CorvantheV2Dirty" "$config/CorvantheDirty" "$config/Corvanthe"
    printf '<CorvantheSettings><Audio sampleRate="48000" bufferSize="256"/></CorvantheSettings>' \
        > "$config/CorvantheV2Dirty/settings.xml"
}

start() {
    "$binary" > "$work/stdout.log" 2> "$work/stderr.log" &
    organ=$!
}

# The main window once it has the console's size.
wait_window() { console_window || fail "no console window"; }

wait_console() { overlay_gone || fail "the start-up overlay never went away"; }

quit_organ() {
    kill -INT "$organ"
    status=0
    wait "$organ" || status=$?
    organ=""
    [ "$status" -eq 0 ] || fail "a clean quit ended with status $status"
}

visible_boxes() { xdotool search --onlyvisible --name "$boxes" 2>/dev/null || true; }
# $box: the notice that shows, if one does.
box_shown() {
    box=$(visible_boxes)
    [ -n "$box" ]
}

# The upper 8' drawbar answers a drag at once, and no box is in the way.
drawbar_moves() {
    [ -z "$(visible_boxes)" ] || fail "a box is open: $(visible_boxes | xargs -n1 xdotool getwindowname)"
    import -window "$window" -crop 40x240+340+90 "$work/before.png"
    xdotool mousemove --window "$window" 360 110 mousedown 1
    xdotool mousemove --window "$window" 360 200
    xdotool mousemove --window "$window" 360 318 mouseup 1
    difference=""
    poll drawbar_moved || fail "the drawbar did not move (pixels changed: $difference)"
}
drawbar_moved() {
    import -window "$window" -crop 40x240+340+90 "$work/after.png" 2>/dev/null || { difference="no picture"; return 1; }
    difference=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
    [ "${difference%% *}" -gt 200 ] 2>/dev/null
}

# The application window listed first (top-most) in the stacking order.
top_window() {
    xwininfo -root -tree | grep '("CorvantheV2 Clean" "CorvantheV2 Clean")' | head -n 1 | awk '{print $1}'
}

# The notice in front of every window, with the keyboard focus.
box_in_front() {
    [ "$(printf '0x%x' "$(xdotool getwindowfocus)")" = "$(printf '0x%x' "$box")" ] &&
        [ "$(top_window)" = "$(printf '0x%x' "$box")" ]
}
box_named_gone() { ! xdotool search --onlyvisible --name "^$name$" > /dev/null 2>&1; }

answer_boxes() {
    seen=""
    for expected in 1 2 3; do
        poll box_shown || fail "notice $expected never showed (seen:$seen)"
        [ "$(echo "$box" | wc -l)" -eq 1 ] || fail "two boxes at once"
        name=$(xdotool getwindowname "$box")
        case "$seen" in *"|$name"*) fail "$name shown twice" ;; esac
        seen="$seen|$name"
        poll box_in_front || fail "$name is not the top-most window with the focus"
        [ "$expected" -gt 1 ] || import -window root "$artefacts/startup-$setting-box.png"
        xdotool key Return
        poll box_named_gone || fail "Return did not answer $name"
    done
    # A fourth would follow the third at once.
    sleep 0.5
    [ -z "$(visible_boxes)" ] || fail "a fourth box"
}

run() {
    setting=$1
    fresh_config
    if [ "$setting" = wm ]; then start_wm || fail "no window manager started: $(cat "$work/twm.log")"; fi

    for ending in clean clean clean kill kill kill; do
        start
        wait_window
        if [ "$ending" = clean ]; then quit_organ; else kill -9 "$organ"; wait "$organ" 2>/dev/null || true; organ=""; fi
    done
    start
    wait_window
    wait_console
    sleep 0.5
    drawbar_moves
    import -window root "$artefacts/startup-$setting-after-quick-quits.png"
    quit_organ

    fresh_config
    printf '<CorvantheSettings><Audio' > "$config/CorvantheV2Dirty/settings.xml"
    printf '{"upper": [' > "$config/CorvantheDirty/manual_config.json"
    printf '<MidiMappings><Mapping' > "$config/Corvanthe/midi_mappings.xml"
    start
    wait_window
    answer_boxes
    wait_console
    drawbar_moves
    quit_organ

    if [ -n "$wm" ]; then
        # Every start of this run was meant to meet a window manager.
        kill "$wm" 2>/dev/null || { wm=""; fail "the window manager ended during the run: $(cat "$work/twm.log")"; }
        wait "$wm" 2>/dev/null || true
        wm=""
    fi
}

run wm
run nowm

# A read-only settings folder: the unreadable file stays where it is.
setting=readonly
fresh_config
printf '<CorvantheSettings><Audio' > "$config/CorvantheV2Dirty/settings.xml"
mount --bind "$config/CorvantheV2Dirty" "$config/CorvantheV2Dirty"
mount -o remount,bind,ro "$config/CorvantheV2Dirty"
start
wait_window
poll box_shown || true
[ "$(xdotool getwindowname "$box" 2>/dev/null)" = "Settings" ] || fail "no settings notice"
xdotool key Return
[ "$(cat "$config/CorvantheV2Dirty/settings.xml")" = "<CorvantheSettings><Audio" ] || fail "settings.xml changed"
[ ! -e "$config/CorvantheV2Dirty/settings.xml.bad" ] || fail "a kept copy in a read-only folder"
quit_organ
umount "$config/CorvantheV2Dirty"

# A read-only ~/.config: no lock file can be made, and a second launch still gives way.
setting=readonly-config
fresh_config
mount --bind "$config" "$config"
mount -o remount,bind,ro "$config"
start
wait_window
status=0
timeout 20 "$binary" > /dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second launch failed or did not exit (status $status)"
kill -0 "$organ" 2>/dev/null || fail "the first organ stopped when the second was launched"
[ "$(xdotool search --name "^CorvantheV2 Clean$" | wc -l)" -eq 1 ] || fail "a second window appeared"
quit_organ
umount "$config"
echo "start-ups after quick quits and kills open no box; notices one at a time, in front, focused"
