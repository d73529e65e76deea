#!/bin/sh
# The organ on a 1024x768 screen, with no window manager and under twm. The
# rotary-speaker window opens inside the screen, frame and all; a value
# typed into it and its Save clicked with the mouse reach the organ (a
# preset saved afterwards by its Save Preset button, clicked too, holds the
# value). Its size hints name its smallest and largest size, the largest
# within the screen, and the main window's hints its one size.
set -eu
binary=$(readlink -f "$1")
mkdir -p "$2"
artefacts=$(readlink -f "$2")
. "$(dirname "$0")/common.sh"
export CORVANTHE_SCREEN=1024x768x24
own_display "$@"
mkdir -p "$artefacts"

fail() {
    import -window root "$artefacts/small-screen-$setting.png" 2>/dev/null || true
    echo "FAIL ($setting): $*" >&2
    [ -z "${rotary:-}" ] || { xwininfo -id "$rotary" >&2; xprop -id "$rotary" WM_NORMAL_HINTS >&2; } || true
    exit 1
}

hint() { xprop -id "$1" WM_NORMAL_HINTS | sed -n "s/.*program specified $2 size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p"; }
geometry() { xwininfo -id "$1" | sed -n "s/.*$2: *\(-*[0-9]*\).*/\1/p"; }

open_rotary() {
    poll 100 menu_closed || fail "a menu stays open"
    xdotool mousemove --window "$window" 210 12 click 1
    menu_takes_clicks || fail "the Advanced menu did not open"
    xdotool key Down Return
    poll 100 shows "Advanced Leslie Settings" || fail "the rotary-speaker window did not open"
    rotary=$(titled "Advanced Leslie Settings")
}

# The whole window, a manager's frame included, on the screen: the frame's
# place and size as xwininfo gives them with -frame.
rotary_on_screen() {
    x=$(xwininfo -frame -id "$rotary" | sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\).*/\1/p')
    y=$(xwininfo -frame -id "$rotary" | sed -n 's/.*Absolute upper-left Y: *\(-*[0-9]*\).*/\1/p')
    w=$(xwininfo -frame -id "$rotary" | sed -n 's/.*Width: *\([0-9]*\).*/\1/p')
    h=$(xwininfo -frame -id "$rotary" | sed -n 's/.*Height: *\([0-9]*\).*/\1/p')
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 768 ]
}

# The buttons along the window's foot, from its lower edge (JUCE's frame
# of 4 pixels, the buttons 30 high 10 above it).
foot_click() {
    height=$(geometry "$rotary" Height)
    click_in "$rotary" "$1" $((height - 29))
}
# A foot button ($1) clicked until what it opens or closes is seen (the rest):
# on a busy machine the window may still be taking its last size, the place
# read for the click stale, when it is first clicked.
foot_press() {
    foot_button=$1
    shift
    foot_clicked=$(date +%s)
    foot_click "$foot_button"
    poll foot_answered "$@"
}
foot_answered() {
    "$@" && return 0
    if [ $(($(date +%s) - foot_clicked)) -ge 5 ]; then
        foot_click "$foot_button" || true
        foot_clicked=$(date +%s)
    fi
    return 1
}
preset_written() { grep -q '"hornFilterA": {"type": 0, "frequency": 4500.0, "q": 2.75, "gain": -12.0}' "$HOME/Documents/Small.les" 2>/dev/null; }

organ_home
mkdir -p "$HOME/Documents"
wm=""
trap '[ -z "$wm" ] || kill "$wm" 2>/dev/null; organ_cleanup' EXIT

for setting in plain twm; do
    rotary=""
    rm -rf "${XDG_CONFIG_HOME:?}"/* "${HOME:?}/Documents"/*
    [ "$setting" = plain ] || start_wm || fail "no window manager started: $(cat "$work/twm.log")"
    "$binary" > "$work/stdout-$setting.log" 2>&1 &
    organ=$!
    console_window || fail "no console window"
    overlay_gone || fail "the start-up overlay never went away"
    [ "$(hint "$window" minimum)" = 1200x690 ] || fail "the main window's smallest size is '$(hint "$window" minimum)'"
    [ "$(hint "$window" maximum)" = 1200x690 ] || fail "the main window's largest size is '$(hint "$window" maximum)'"

    open_rotary
    poll 50 rotary_on_screen || fail "the rotary-speaker window stands out of the screen"
    import -window root "$artefacts/small-screen-$setting.png"
    minimum=$(hint "$rotary" minimum)
    maximum=$(hint "$rotary" maximum)
    [ -n "$minimum" ] && [ -n "$maximum" ] || fail "the rotary-speaker window tells no limits"
    [ "${maximum%x*}" -le 1024 ] && [ "${maximum#*x}" -le 768 ] || fail "its largest size $maximum is past the screen"
    [ "${minimum%x*}" -ge 820 ] && [ "${minimum#*x}" -le "${maximum#*x}" ] || fail "its smallest size is $minimum"

    # Gain A, typed into its value box, then Save.
    click_in "$rotary" 251 253
    xdotool key ctrl+a
    xdotool type --delay 30 -- "-12"
    xdotool key Return
    foot_press 491 gone "Advanced Leslie Settings" || fail "Save did not close the window"

    # Open again: it shows what Save stored, and Save Preset writes it.
    open_rotary
    poll 50 rotary_on_screen || fail "the rotary-speaker window opened again out of the screen"
    foot_press 249 shows "Save Leslie Preset" || fail "Save Preset opened no chooser"
    sleep 0.3
    xdotool type --delay 30 Small
    xdotool key Return
    poll 100 shows "Preset Name" || fail "no name was asked for"
    xdotool key Return
    poll 100 shows "Preset Saved" || fail "no Preset Saved box"
    xdotool key Return
    poll 50 preset_written || fail "the preset does not hold the value saved: $(cat "$HOME/Documents/Small.les" 2>/dev/null)"
    xdotool key Escape
    poll 100 gone "Advanced Leslie Settings" || fail "Escape did not close the window"

    kill -INT "$organ"
    wait "$organ" || fail "the organ ended with status $?"
    organ=""
    if [ -n "$wm" ]; then
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
        wm=""
    fi
done
echo "on a 1024x768 screen the rotary-speaker window fits, saves by mouse and tells its limits; the main window its size"
