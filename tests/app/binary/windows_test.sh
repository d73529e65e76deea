#!/bin/sh
# The organ's windows on a bare X server: each row of the table below names
# a window and how a musician opens it. The window must show in front of the
# window it was opened from, with the keys, and stay there when that one is
# clicked (a modal one keeping the keys); a name typed into its field and
# Return is the name stored; once it is closed the console looks as it did
# at rest (no picture of the window left on it), and a key pressed with the
# mouse and a note typed on the computer keyboard on the manual that had the
# keys both sound. At launch, under twm and without a manager, Space turns
# the rotary switch to FAST and F1 opens the help with no click. Then, under
# no manager, twm and twm whose focus follows clicks: after each choice of
# the right-click menus, a click on the console's wood, the help closed by
# Escape, the amplifier closed by Escape, a learn started by Return in the
# MIDI controls window, the routing menu's Escape, a choice in the bank list
# (the bank in use and another) and Help > User Manual... clicked, the
# manual keeps the keys (a held note sounds, Space turns the rotary switch).
# Screenshots go to build/artefacts/windows-*.png.
set -eu
binary=$(readlink -f "$1")
closer=$(readlink -f "$2")
checker=$(readlink -f "$3")
artefacts=$4
. "$(dirname "$0")/common.sh"
own_display "$@"
mkdir -p "$artefacts"

# The failure's words name the setting, the row, the window it is about and
# the screenshot kept; the screen's windows and the one with the keys follow.
# Nothing here may stop the script before they are out.
fail() {
    failed=1
    set +e
    shot="$artefacts/windows-$setting-failure.png"
    import -window root "$shot" 2>/dev/null || shot="(no screenshot)"
    {
        xwininfo -root -tree
        screen_seen
    } > "$artefacts/windows-$setting-failure-tree.txt" 2>&1
    echo "FAIL ($setting, ${row:-launch}${title:+, $title}): $*" >&2
    cp "$work/stdout-$setting.log" "$artefacts/windows-$setting-organ.log" 2>/dev/null
    echo "screenshot: $shot; window tree: $artefacts/windows-$setting-failure-tree.txt;" \
        "the organ's output: $artefacts/windows-$setting-organ.log" >&2
    screen_seen >&2
    exit 1
}
title=""
setting=start

# --- Windows and their stacking -------------------------------------------

# The child of the root that holds a window: the window itself, or the frame
# a window manager put it in.
root_id=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
frame_of() {
    w=$(printf '0x%x' "$1")
    while :; do
        parent=$(xwininfo -id "$w" -children 2>/dev/null | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
        [ -n "$parent" ] && [ "$parent" != "$root_id" ] || break
        w=$parent
    done
    echo "$w"
}
# The place of a window in the screen's stack, 1 for the top-most.
stack_place() { xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | grep -n "^$(frame_of "$1")\$" | cut -d: -f1; }
above() {
    a=$(stack_place "$1")
    b=$(stack_place "$2")
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}
# A corner of the owner, from its top left, that the window and a manager's
# frame around it do not cover; false when the window covers them all.
uncovered_corner() {
    eval "$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^\([XYWIDTHEG]*\)=/o_\1=/p')"
    eval "$(xdotool getwindowgeometry --shell "$2" | sed -n 's/^\([XYWIDTHEG]*\)=/w_\1=/p')"
    frame=30
    for corner in "8 $((o_HEIGHT - 8))" "$((o_WIDTH - 8)) $((o_HEIGHT - 8))" "8 8" "$((o_WIDTH - 8)) 8"; do
        # shellcheck disable=SC2086
        set -- $corner
        x=$((o_X + $1))
        y=$((o_Y + $2))
        if [ "$x" -lt $((w_X - frame)) ] || [ "$x" -ge $((w_X + w_WIDTH + frame)) ] ||
            [ "$y" -lt $((w_Y - frame)) ] || [ "$y" -ge $((w_Y + w_HEIGHT + frame)) ]; then
            echo "$1 $2"
            return 0
        fi
    done
    return 1
}
# True when the command given holds every tenth of a second, the given number
# of times in a row.
holds() {
    tries=$1
    shift
    for _ in $(seq 1 "$tries"); do
        "$@" || return 1
        sleep 0.1
    done
}
focused_on() { [ "$(printf '0x%x' "$(xdotool getwindowfocus 2>/dev/null || echo 0)")" = "$(printf '0x%x' "$1")" ]; }

# A menu of the console's bar, then its item: Down n times and Return.
menu_item() {
    poll menu_closed || fail "a menu stays open"
    xdotool mousemove --window "$window" "$1" 12 click 1
    menu_takes_clicks || fail "the menu at $1 did not open"
    # shellcheck disable=SC2046
    xdotool key $(seq 1 "$2" | sed 's/.*/Down/') Return
}
options_menu() { menu_item 40 "$1"; }
record_menu() { menu_item 120 "$1"; }
advanced_menu() { menu_item 210 "$1"; }
help_menu_last() {
    poll menu_closed || fail "a menu stays open"
    xdotool mousemove --window "$window" 290 12 click 1
    menu_takes_clicks || fail "the Help menu did not open"
    xdotool key Up Return
}
# The bank list above the upper manual, and its last items: Up n times.
bank_list() {
    xdotool mousemove --window "$window" 198 315 click 1
    menu_takes_clicks || fail "the bank list did not open"
    # shellcheck disable=SC2046
    xdotool key $(seq 1 "$1" | sed 's/.*/Up/') Return
}
click_in() {
    [ -n "$1" ] || fail "the window to click at $2,$3 does not show"
    xdotool mousemove --window "$1" "$2" "$3" click 1 || fail "no click reached window $1 at $2,$3"
}

# --- What the console plays and shows --------------------------------------

kept() { stat -c %s "$work/played.raw" 2>/dev/null || echo 0; }
bytes_per_second=$((48000 * 2 * 4))
# The note must sound in what the organ played meanwhile: held down by the
# given step, let go by the other, checked at the given pitch.
note_sounds() {
    what=$1
    start=$(kept)
    $2
    sleep 0.5
    $3
    # The output reaches the file behind the keys.
    enough() { [ $(($(kept) - start)) -ge $((bytes_per_second * 2)) ]; }
    poll enough || fail "the output stalled while $what played: $(($(kept) - start)) bytes came"
    tail -c +"$((start + 1))" "$work/played.raw" | head -c $((bytes_per_second * 2)) > "$work/segment.raw"
    "$checker" "$work/segment.raw" 48000 "$4" > "$work/pitches.txt" && return 0
    # Whether the keys came back late or not at all: the note once more, a
    # second on, for the failure's words only.
    missing="peak $(loudest_since "$start") dB, keys in $(xdotool getwindowfocus 2>/dev/null || echo none):"
    missing="$missing $(tr '\n' ' ' < "$work/pitches.txt")"
    sleep 1
    start=$(kept)
    $2
    sleep 0.5
    $3
    poll enough || true
    tail -c +"$((start + 1))" "$work/played.raw" | head -c $((bytes_per_second * 2)) > "$work/segment.raw"
    again="is missing again"
    "$checker" "$work/segment.raw" 48000 "$4" > /dev/null 2>&1 && again="sounds when played again a second later"
    fail "after it closed, $what is missing ($missing); it $again"
}
# A5 typed (h) on the manual that had the keys before the window opened.
typed_note_sounds() { note_sounds "the typed note" "xdotool keydown h" "xdotool keyup h" 880.00; }
# C4 pressed with the mouse on the upper manual: the first press after the
# window closed.
pressed_note_sounds() {
    note_sounds "the note pressed with the mouse" "xdotool mousemove --window $window 606 430 mousedown 1" \
        "xdotool mouseup 1" 261.63
    rest_pointer
}

console_shot() { import -window "$window" "$work/$1.png" 2>/dev/null; }
# The console as in the picture named.
like() {
    console_shot now || return 1
    difference=$(compare -metric AE -fuzz 8% "$work/$1.png" "$work/now.png" null: 2>&1 || true)
    [ "${difference%% *}" -lt 400 ] 2>/dev/null
}
like_rest() { like rest; }
# The console's picture, named, once two in a row agree.
settled() {
    [ -f "$work/$1.png" ] || console_shot "$1" || return 1
    sleep 0.3
    console_shot now || return 1
    same=$(compare -metric AE -fuzz 8% "$work/$1.png" "$work/now.png" null: 2>&1 || true)
    mv "$work/now.png" "$work/$1.png"
    [ "${same%% *}" -eq 0 ] 2>/dev/null
}

# --- The table -------------------------------------------------------------

# row NAME TITLE OWNER OPEN CLOSE [FIELD-TEXT STORED-CHECK]
# OWNER is the title of the window it is opened from, or "console"; CLOSE
# stays_open leaves it open for the windows it opens. A modal
# window keeps the keys when its owner is clicked; the others leave them to
# the window clicked. With FIELD-TEXT, the text is typed into the window's
# first field and Return pressed, and STORED-CHECK must then hold.
row() {
    row=$1
    title=$2
    owner_title=$3
    open_it=$4
    close_it=$5
    typed=${6:-}
    stored=${7:-}
    if [ "$owner_title" = console ]; then owner=$window; else owner=$(titled "$owner_title"); fi
    [ -n "$owner" ] || fail "its owner $owner_title does not show"
    $open_it
    poll shows "$title" || fail "$title did not open"
    opened=$(titled "$title")
    poll above "$opened" "$owner" || fail "$title opened behind $owner_title"
    poll focused_on "$opened" || fail "$title opened without the keys"
    import -window root "$artefacts/windows-$setting-$row.png" 2>/dev/null || true

    # A click on the owner, where the window does not cover it.
    if corner=$(uncovered_corner "$owner" "$opened"); then
        # shellcheck disable=SC2086
        click_in "$owner" $corner
        poll above "$opened" "$owner" || fail "a click on $owner_title put it above $title"
        # Still so once a busy manager has carried out what it was asked.
        holds 15 above "$opened" "$owner" || fail "a click on $owner_title put it above $title a moment later"
        if [ "$modal" = yes ]; then poll focused_on "$opened" || fail "a click on $owner_title took the keys from $title"; fi
    else
        echo "$setting, $row: $title covers $owner_title whole; its owner is not clicked"
    fi

    # The keys back in the window, where the click took them.
    if [ "$modal" = no ]; then
        click_in "$opened" 5 5
        poll focused_on "$opened" || fail "a click in $title gave it no keys"
    fi
    if [ -n "$typed" ]; then
        xdotool type --delay 30 "$typed"
        xdotool key Return
        poll gone "$title" || fail "Return did not answer $title"
        poll "$stored" || fail "the name typed into $title is not what was stored"
    elif [ "$close_it" != stays_open ]; then
        $close_it
        poll gone "$title" || fail "$title did not close"
    fi
}

# After a window of the console closes: the console at rest, a key pressed
# with the mouse sounds, and the keys are back.
back_at_rest() {
    rest_pointer
    poll like_rest || {
        cp "$work/now.png" "$artefacts/windows-$setting-$row-after.png" 2>/dev/null || true
        cp "$work/rest.png" "$artefacts/windows-$setting-rest.png" 2>/dev/null || true
        fail "the console does not look as at rest once the window closed (${difference:-no picture} pixels differ;" \
            "windows-$setting-$row-after.png)"
    }
    pressed_note_sounds
    typed_note_sounds
}

close_by_wm() { "$closer" "$opened"; }
close_titled() {
    "$closer" "$(titled "$1")"
    poll gone "$1" || fail "$1 did not close"
}
key_escape() { xdotool key Escape; }
key_return() { xdotool key Return; }

open_about() { help_menu_last; }
open_help() { xdotool key F1; }
open_audio_midi() { options_menu 1; }
open_controls() { options_menu 2; }
# Two rates past the 48 000 Hz the list opens on, 96 000 Hz, and Apply.
apply_unsupported_rate() {
    dialog=$(titled "Parametres Audio / MIDI")
    click_in "$dialog" 302 131
    menu_takes_clicks || fail "the sample rates did not open"
    xdotool key Down Down Return
    poll menu_closed || fail "the sample rates stay open"
    click_in "$dialog" 304 438
}
recorder_load() { click_in "$(titled "MIDI Recorder")" 384 341; }
# The Edit button of the upper 16' drawbar's row.
edit_upper_16() { click_in "$(titled "MIDI Controls Configuration")" 540 224; }
open_recorder() { record_menu 1; }
open_new_bank() { bank_list 1; }
open_pairing() { options_menu 3; }
open_import() { bank_list 2; }
# The preset keys' options, the upper manual's submenu, its last range item.
open_note_range() {
    xdotool mousemove --window "$window" 255 315 click 1
    menu_takes_clicks || fail "the preset options did not open"
    # shellcheck disable=SC2046
    xdotool key Down Right $(seq 1 7 | sed 's/.*/Down/') Return
}
open_export() { bank_list 3; }
open_rotary() { advanced_menu 1; }
open_amp() { advanced_menu 2; }
# Opened by the window before it in the table.
opened_already() { :; }
click_close() { click_in "$opened" 274 362; }
# The rotary-speaker window's buttons along its foot.
rotary_button() { click_in "$(titled "Advanced Leslie Settings")" "$1" 777; }
rotary_save_preset() { rotary_button 248; }
rotary_load_preset() { rotary_button 89; }
rotary_cancel() { rotary_button 816; }

bank_named_jazz() { grep -q '"Jazz"' "$HOME/.config/CorvantheDirty/presets/Upper_CustomBanks.json" 2>/dev/null; }
# The file named in the chooser is written once the preset has its name.
name_asked() { shows "Preset Name"; }
load_failed_shows() { shows "Load Failed"; }
error_shows() { shows "Error"; }
upper_16_on_cc42() {
    grep -q 'ElementId="upperDrawbar0" MidiChannel="0" MessageType="[0-9]*" MidiNumber="42"' \
        "$XDG_CONFIG_HOME/Corvanthe/midi_mappings.xml" 2>/dev/null
}
preset_gospel_named_warm() { grep -q '"name": "Warm"' "$HOME/Documents/Gospel.les" 2>/dev/null; }

every_window() {
    modal=yes row about "About Corvanthe" console open_about key_return
    back_at_rest
    modal=no row help "Corvanthe - Aide" console open_help close_by_wm
    back_at_rest
    # The Audio/MIDI dialog and its box for a rate it does not take; Escape
    # closes the dialog once the box gave it the keys back.
    modal=no row audio-midi "Parametres Audio / MIDI" console open_audio_midi stays_open
    modal=yes row audio-error "Erreur" "Parametres Audio / MIDI" apply_unsupported_rate key_return
    poll focused_on "$(titled "Parametres Audio / MIDI")" || fail "the Audio/MIDI dialog did not get the keys back"
    xdotool key Escape
    poll gone "Parametres Audio / MIDI" || fail "Escape did not close the Audio/MIDI dialog"
    back_at_rest
    # The MIDI controls window and its box to edit a mapping.
    modal=no row controls "MIDI Controls Configuration" console open_controls stays_open
    modal=yes row mapping-edit "Edit MIDI Mapping" "MIDI Controls Configuration" edit_upper_16 key_escape 42 \
        upper_16_on_cc42
    close_titled "MIDI Controls Configuration"
    back_at_rest
    # The recorder, its chooser to load a take and the box for one it
    # cannot read.
    modal=no row recorder "MIDI Recorder" console open_recorder stays_open
    modal=yes row recorder-load "Load MIDI File" "MIDI Recorder" recorder_load key_escape Broken.mid error_shows
    modal=yes row load-error "Error" "MIDI Recorder" opened_already key_return
    close_titled "MIDI Recorder"
    back_at_rest
    modal=yes row new-bank "New Preset Bank" console open_new_bank key_return Jazz bank_named_jazz
    poll shows "Bank Created" || fail "no Bank Created box"
    poll focused_on "$(titled "Bank Created")" || fail "Bank Created opened without the keys"
    xdotool key Return
    poll gone "Bank Created" || fail "Bank Created stays"
    back_at_rest
    modal=no row pairing "QR Code - Android Controller" console open_pairing key_escape
    back_at_rest
    modal=yes row note-range "Custom Note Range - Upper Manual" console open_note_range key_escape
    back_at_rest
    modal=yes row export "Exporter Bank de Presets" console open_export key_escape
    back_at_rest
    modal=yes row import "Importer Bank de Presets" console open_import key_escape
    back_at_rest
    modal=no row amplifier "Simulation ampli et baffle" console open_amp click_close
    back_at_rest
    # The rotary-speaker window and the windows it opens: its chooser to save
    # a preset (a file name typed), the name box that follows, the box that
    # tells it is saved, and its chooser to load one.
    modal=yes row rotary "Advanced Leslie Settings" console open_rotary stays_open
    modal=yes row rotary-save "Save Leslie Preset" "Advanced Leslie Settings" rotary_save_preset key_escape \
        Gospel name_asked
    modal=yes row rotary-name "Preset Name" "Advanced Leslie Settings" opened_already key_escape Warm \
        preset_gospel_named_warm
    poll shows "Preset Saved" || fail "no Preset Saved box"
    poll focused_on "$(titled "Preset Saved")" || fail "Preset Saved opened without the keys"
    xdotool key Return
    poll gone "Preset Saved" || fail "Preset Saved stays"
    poll focused_on "$(titled "Advanced Leslie Settings")" || fail "the rotary-speaker window did not get the keys back"
    modal=yes row rotary-load "Load Leslie Preset" "Advanced Leslie Settings" rotary_load_preset key_escape \
        Broken.les load_failed_shows
    modal=yes row load-failed "Load Failed" "Advanced Leslie Settings" opened_already key_return
    rotary_cancel
    poll gone "Advanced Leslie Settings" || fail "Cancel did not close the rotary-speaker window"
    back_at_rest
}

# --- The keys stay with the manual -----------------------------------------

# The rotary switch's picture differs from the one kept before Space.
switch_shot() { import -window "$window" -crop 120x20+294+585 "$work/switch-$1.png" 2>/dev/null; }
switch_moved() {
    switch_shot now || return 1
    [ "$(compare -metric AE -fuzz 10% "$work/switch-before.png" "$work/switch-now.png" null: 2>&1 || echo 0)" -gt 50 ] 2>/dev/null
}
space_turns_the_switch() {
    switch_shot before || fail "no picture of the rotary switch"
    xdotool key space
    poll switch_moved || fail "after $row, Space left the rotary switch as it was"
}

# A right-click menu at a place of the console, then its item: Down n
# times, and the keys given after it.
context_item() {
    poll menu_closed || fail "a menu stays open"
    xdotool mousemove --window "$window" "$1" "$2" click 3
    menu_takes_clicks || fail "no menu opened at $1,$2"
    shift 2
    xdotool key "$@"
    poll menu_closed || fail "the menu at $1,$2 stays open"
}
reverb_item() { context_item 562 97 $(seq 1 "$1" | sed 's/.*/Down/') Return; }
clear_mapping() { reverb_item 3; }
reset_mapping() { reverb_item 4; }
learn_then_escape() {
    reverb_item 1
    xdotool key Escape
}
edit_then_escape() {
    reverb_item 2
    poll shows "Edit MIDI Mapping" || fail "Edit Mapping... opened no box"
    xdotool key Escape
    poll gone "Edit MIDI Mapping" || fail "Escape did not close the mapping box"
}
expression_range_then_escape() {
    context_item 632 97 Down Down Down Down Down Return
    poll shows "Expression Pedal Range" || fail "Expression Range... opened no window"
    xdotool key Escape
    poll gone "Expression Pedal Range" || fail "Escape did not close the expression range"
}
# The upper manual's routing menu: its first submenu, the MIDI channels.
routing_channel_1() { context_item 700 400 Down Right Return; }
# The upper manual as drawn now, and as at rest, in window coordinates.
manual_crop() { convert "$1" -crop 820x110+270+330 +repage "$2" 2>/dev/null; }
manual_at_rest() {
    console_shot now || return 1
    manual_crop "$work/now.png" "$work/manual-now.png" && manual_crop "$work/rest.png" "$work/manual-rest.png" || return 1
    [ "$(compare -metric AE -fuzz 8% "$work/manual-rest.png" "$work/manual-now.png" null: 2>&1 | sed 's/ .*//')" \
        -lt 50 ] 2>/dev/null
}
# Dismissed, the menu leaves no key of the manual drawn under the pointer.
routing_escape() {
    context_item 700 400 Escape
    rest_pointer
    poll 30 manual_at_rest || {
        cp "$work/manual-now.png" "$artefacts/windows-$setting-routing-escape.png"
        cp "$work/manual-rest.png" "$artefacts/windows-$setting-routing-rest.png"
        fail "after the routing menu's Escape a key stays drawn as under the pointer"
    }
}
# The bank list's choice: the bank it opens on (the one in use), then the
# next one, and back.
bank_choice() {
    poll 100 menu_closed || fail "a menu stays open"
    xdotool mousemove --window "$window" 198 315 click 1
    menu_takes_clicks || fail "the bank list did not open"
    xdotool key "$@"
    poll 100 menu_closed || fail "the bank list stays open"
}
bank_same() { bank_choice Return; }
bank_other() {
    bank_choice Down Return
    bank_choice Up Return
}
# Help > User Manual... clicked (the menu's second item, past a separator);
# the page goes to the stand-in opener.
manual_by_mouse() {
    rm -f "$work/opened.txt"
    poll 100 menu_closed || fail "a menu stays open"
    xdotool mousemove --window "$window" 290 12 click 1
    menu_takes_clicks || fail "the Help menu did not open"
    xdotool mousemove --window "$(xdotool search --onlyvisible --name '^menu$' | head -n 1)" 30 45 click 1
    opened() { grep -q 'help.html' "$work/opened.txt" 2>/dev/null; }
    poll 100 opened || fail "User Manual... opened no page"
    poll 100 menu_closed || fail "the Help menu stays open"
}
help_then_escape() {
    xdotool key F1
    poll shows "Corvanthe - Aide" || fail "F1 opened no help"
    poll focused_on "$(titled "Corvanthe - Aide")" || fail "the help opened without the keys"
    xdotool key Escape
    poll gone "Corvanthe - Aide" || fail "Escape did not close the help"
}
# The learn button of the upper 16' drawbar's row given the keys by a press
# let go off it, then Return starts the learn, and Escape ends it.
learn_by_return() {
    options_menu 2
    poll shows "MIDI Controls Configuration" || fail "the MIDI controls did not open"
    controls=$(titled "MIDI Controls Configuration")
    poll focused_on "$controls" || fail "the MIDI controls opened without the keys"
    xdotool mousemove --window "$controls" 470 224 mousedown 1 mousemove --window "$controls" 470 400 mouseup 1
    xdotool key Return
    poll gone "MIDI Controls Configuration" || fail "Return started no learn"
    poll console_focused || fail "the console has no keys while it learns"
    xdotool key Escape
    poll shows "MIDI Controls Configuration" || fail "Escape did not end the learn"
    close_titled "MIDI Controls Configuration"
}
amplifier_then_escape() {
    advanced_menu 2
    poll 100 shows "Simulation ampli et baffle" || fail "Amp & Cabinet... opened no window"
    poll 50 focused_on "$(titled "Simulation ampli et baffle")" || fail "the amplifier opened without the keys"
    xdotool key Escape
    poll 100 gone "Simulation ampli et baffle" || fail "Escape did not close the amplifier"
}
wood() { click_in "$window" "$1" "$2"; }
lid() { wood 700 45; }
left_cheek() { wood 50 400; }
right_cheek() { wood 1150 400; }
name_plate() { wood 220 70; }
dark_area() { wood 10 400; }
between_manuals() { wood 700 452; }

# The upper manual given the keys by a click on it, then the gesture: the
# manual keeps them, and the next press with the mouse sounds too.
keeps_the_keys() {
    row=$1
    title=""
    click_in "$window" 400 430
    rest_pointer
    $1
    rest_pointer
    typed_note_sounds
    space_turns_the_switch
    pressed_note_sounds
}

keys_stay() {
    for gesture in clear_mapping reset_mapping learn_then_escape edit_then_escape expression_range_then_escape \
        routing_channel_1 help_then_escape amplifier_then_escape learn_by_return lid left_cheek right_cheek name_plate dark_area \
        between_manuals routing_escape bank_same bank_other manual_by_mouse; do
        keeps_the_keys "$gesture"
    done
}

# --- The runs --------------------------------------------------------------

organ_home played.raw
mkdir -p "$HOME/Documents"
# The desktop's opener, which the help page goes to: it notes the page.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" >> "%s/opened.txt"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH"
export PATH
# The close message's names, made before the organ starts (see close_window).
"$closer" --keep-atoms > "$work/atoms.txt" &
atoms=$!
atoms_made() { grep -q ready "$work/atoms.txt" 2>/dev/null; }
poll atoms_made || fail "the close message's names were never made"
wm=""
stop_wm() {
    [ -n "$wm" ] || return 0
    kill "$wm" 2>/dev/null || fail "the window manager ended during the run: $(cat "$work/twm.log")"
    wait "$wm" 2>/dev/null || true
    wm=""
}
trap 'status=$?; kill "$atoms" 2>/dev/null; [ -z "$wm" ] || kill "$wm" 2>/dev/null; organ_cleanup "$status"' EXIT

run() {
    setting=$1
    row=""
    title=""
    case $setting in
    twm) start_wm || fail "no window manager started: $(cat "$work/twm.log")" ;;
    twm-click) start_wm ClickToFocus || fail "no window manager started: $(cat "$work/twm.log")" ;;
    esac
    # Each run starts as a first start: no bank, preset or setting kept.
    rm -rf "${XDG_CONFIG_HOME:?}"/* "${XDG_DATA_HOME:?}"/* "${HOME:?}/Documents"/*
    rm -f "$work/rest.png" "$work/launch.png"
    echo "not a preset" > "$HOME/Documents/Broken.les"
    echo "not a take" > "$HOME/Documents/Broken.mid"
    xdotool mousemove 800 500
    "$binary" > "$work/stdout-$setting.log" 2>&1 &
    organ=$!
    console_window || fail "no console window"
    overlay_gone || fail "the start-up overlay never went away"

    # The pointer rested at the screen's centre from before the launch: the
    # console draws what is under it as it does once the pointer has left and
    # come back.
    poll settled launch || fail "the console never came to rest at launch"
    cp "$work/launch.png" "$artefacts/windows-$setting-launch.png" 2>/dev/null || true
    xdotool mousemove 2 2
    xdotool mousemove 800 500
    like_launch() { like launch; }
    poll like_launch || {
        cp "$work/now.png" "$artefacts/windows-$setting-launch-pointer-back.png" 2>/dev/null || true
        fail "at launch the console drew the pointer elsewhere (${difference:-no picture} pixels differ;" \
            "windows-$setting-launch-pointer-back.png)"
    }

    # At launch, no click: Space turns the rotary switch from STOP to FAST.
    switch_shot before || fail "no picture of the rotary switch"
    xdotool key space
    poll switch_moved || fail "Space with no click left the rotary switch at STOP"
    import -window "$window" "$artefacts/windows-$setting-launch-space.png" 2>/dev/null || true
    xdotool key space
    xdotool key F1
    poll shows "Corvanthe - Aide" || fail "F1 with no click opened no help"
    opened=$(titled "Corvanthe - Aide")
    close_by_wm
    poll gone "Corvanthe - Aide" || fail "the help did not close"

    # The console at rest: the upper 8' drawbar pulled out, so the upper manual
    # sounds, and the upper manual given the keys by a click on it.
    xdotool mousemove --window "$window" 360 110 mousedown 1
    xdotool mousemove --window "$window" 360 200
    xdotool mousemove --window "$window" 360 318 mouseup 1
    xdotool mousemove --window "$window" 1080 440 click 1
    rest_pointer
    poll settled rest || fail "the console never came to rest"
    typed_note_sounds

    # The whole table under no manager and twm; the keys kept under all three.
    [ "$setting" = twm-click ] || every_window
    keys_stay

    kill -INT "$organ"
    status=0
    wait "$organ" || status=$?
    organ=""
    [ "$status" -eq 0 ] || fail "the organ ended with status $status"
    stop_wm
}

run plain
run twm
run twm-click
echo "every window in front of its owner with the keys, named as typed, gone without a trace; the keys kept by the manual"
