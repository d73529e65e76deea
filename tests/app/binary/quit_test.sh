#!/bin/sh
# Closes the real organ's window, under twm, as a user does:
#   quit_test.sh BINARY CLOSE_WINDOW ARTEFACTS leaks
#     while its timed calls wait: once the start-up overlay's 1000 ms step has
#     run, once its 3000 ms step has run with the pointer just across the
#     console, and 12 s after the window showed with the pointer just across
#     it. Each quit ends with status 0 and, in the sanitizer build, with no
#     leak or error report.
#   quit_test.sh BINARY CLOSE_WINDOW ARTEFACTS stalled
#     while the sound output has stopped taking audio (its reader stopped):
#     the quit still ends within its limit, and says why.
set -eu
binary=$(readlink -f "$1")
close_window=$(readlink -f "$2")
artefacts="$3"
mode="$4"

. "$(dirname "$0")/common.sh"
own_display "$@"
organ_home
wm=""
reader=""
trap 'status=$?; for p in $reader; do kill -CONT "$p" 2>/dev/null || true; done; [ -z "$wm" ] || kill "$wm" 2>/dev/null || true; organ_cleanup "$status"' EXIT
fail() {
    failed=1
    set +e
    mkdir -p "$artefacts"
    import -window root "$artefacts/quit-failure.png" 2>/dev/null || true
    echo "FAIL ($case): $*" >&2
    cat "$work/stderr.log" >&2 2>/dev/null || true
    screen_seen >&2
    exit 1
}
case=setup
start_wm || fail "no window manager started: $(cat "$work/twm.log")"

# Leaks are reported at exit; JUCE's leak detector writes its own report.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
start() {
    "$binary" > "$work/stdout.log" 2> "$work/stderr.log" &
    organ=$!
    console_window || fail "no console window"
}

# True once the start-up overlay's bar (200 px from x 500 at y 415) is blue
# at the given share: the step that set that progress has run.
bar_reaches() {
    import -window "$window" "$work/shot.png" 2>/dev/null || return 1
    [ "$(convert "$work/shot.png" -format '%[fx:int(255*p{'"$((500 + $1 * 2 - 8))"',417}.b)]' info: 2>/dev/null || echo 0)" -gt 150 ]
}
pointer_across() {
    for x in 100 400 700 1000 1100; do
        xdotool mousemove --window "$window" "$x" 300
    done
}
# Asks the window to close and waits for the organ to end; $status is its exit status.
close_and_wait() {
    "$close_window" "$window"
    status=""
    poll organ_ended
}
organ_ended() {
    kill -0 "$organ" 2>/dev/null && return 1
    status=0
    wait "$organ" || status=$?
    organ=""
}
no_reports() {
    ! grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|Leaked objects detected" "$work/stderr.log"
}

if [ "$mode" = leaks ]; then
    for case in overlay-1s overlay-3s window-12s; do
        start
        case $case in
            overlay-1s) poll bar_reaches 20 || fail "the 1000 ms step never ran" ;;
            overlay-3s) poll bar_reaches 60 || fail "the 3000 ms step never ran"; pointer_across ;;
            window-12s) sleep 12; pointer_across ;;
        esac
        close_and_wait || fail "the organ did not end within $wait_limit s of the close"
        [ "$status" -eq 0 ] || fail "the quit ended with status $status"
        no_reports || fail "a sanitizer or leak report"
    done
    echo "closed after the 1000 ms and 3000 ms steps and at 12 s: status 0, no leak or error report"
else
    case=stalled
    start
    # The organ's output goes through a pipe to the paced reader, which ALSA
    # starts through the shell: both stopped, the pipe fills and the audio
    # thread waits in its write for good.
    reader=$(pgrep -P "$organ" | tr '\n' ' ')
    for child in $reader; do
        reader="$reader $(pgrep -P "$child" | tr '\n' ' ')"
    done
    [ -n "$(echo "$reader" | tr -d ' ')" ] || fail "no paced reader found"
    for p in $reader; do kill -STOP "$p"; done
    sleep 1
    close_and_wait || fail "the organ did not end within $wait_limit s of the close"
    [ "$status" -ne 0 ] || fail "a quit cut short ended with status 0"
    grep -q "Corvanthe: the quit did not end within 10 s; ending now." "$work/stderr.log" || fail "the cut was not said"
    echo "a quit held by a stalled output ended within its limit (status $status)"
fi
