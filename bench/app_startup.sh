#!/bin/sh
# The application's start-up and running cost, measured on the real binary
# under a virtual X display with a temporary HOME whose ALSA output is the
# paced test output (read at the real-time rate, as a sound card would):
#  - first frame: from the process start to the first painted console frame
#    (the cabinet's wood at window point 600,50, also under the start-up
#    overlay), seen through the X server's damage reports (bench/FirstFrame.cpp);
#  - idle CPU: the process's share of one core over 10 s once the start-up
#    overlay and its timed steps are over, no key held;
#  - 16 keys held on the upper manual from the computer keyboard, over 10 s;
#  - at rest, each thread's share of one core and its wake-ups per second
#    (voluntary context switches), from /proc/PID/task/*/{schedstat,status};
#    the audio thread (PortAudio's, the one thread left unnamed) is reported
#    apart.
# CPU time is read in nanoseconds (the process's CPU clock, each thread's
# schedstat), not in clock ticks: a tick is 0.1 % of a core over 10 s, the
# size of the differences looked for at rest.
# Every figure is the median of BENCH_RUNS runs (default 5). Binaries given
# together are run in turn, run by run, so a comparison shares one sitting.
#
#   bench/app_startup.sh FIRST_FRAME_TOOL BINARY [BINARY...]
#
# Everything runs pinned to the core BENCH_CPU (default: the last one). With
# BENCH_LOCK set, the whole measurement holds that file's lock (flock), so it
# never overlaps another benchmark that takes the same lock.
# Goals: first frame < 1000 ms; at rest the program apart from its audio thread
# < 0.5 % of a core and < 50 wake-ups/s; the whole program idle < 2 %.
set -eu
if [ -z "${CORVANTHE_BENCH_INNER:-}" ]; then
    [ $# -ge 2 ] || { echo "usage: $0 FIRST_FRAME_TOOL BINARY [BINARY...]" >&2; exit 2; }
    cpu=${BENCH_CPU:-$(( $(nproc --all) - 1 ))}
    self=$(readlink -f "$0")
    tool=$(readlink -f "$1")
    shift
    set -- "$tool" $(for b in "$@"; do readlink -f "$b"; done)
    export CORVANTHE_BENCH_INNER=1 BENCH_CPU="$cpu"
    # A display of its own: keys and clicks must reach only this organ.
    if [ -n "${BENCH_LOCK:-}" ]; then
        exec flock "$BENCH_LOCK" taskset -c "$cpu" xvfb-run -a -s "-screen 0 1600x1000x24" "$self" "$@"
    fi
    exec taskset -c "$cpu" xvfb-run -a -s "-screen 0 1600x1000x24" "$self" "$@"
fi

tool="$1"
shift
runs=${BENCH_RUNS:-5}
pacer=$(readlink -f "$(dirname "$0")/../tests/support/paced_output.py")
# The interpreter itself, not a launcher script in front of it: the pacer
# stands in for a sound card, and its start must not load the organ's core.
python=$(python3 -c 'import sys; print(sys.executable)')
data=$(mktemp)
work=""
pid=""
stop_organ() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        # Not this shell's child (the tool started it): wait until it is gone.
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        pid=""
    fi
}
cleanup() {
    stop_organ
    [ -z "$work" ] || rm -rf "$work"
    rm -f "$data"
}
trap cleanup EXIT

# One line per thread: tid, voluntary context switches, CPU nanoseconds, name.
threads() {
    for task in /proc/"$pid"/task/*; do
        tid=${task##*/}
        switches=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null) || continue
        # The name may hold spaces: the fields after the closing bracket are counted.
        ns=$(awk '{ print $1 }' "$task/schedstat" 2>/dev/null) || continue
        name=$(cat "$task/comm" 2>/dev/null | tr ' ' '_') || continue
        echo "$tid $switches $ns $name"
    done
}
# The process's CPU clock, threads that ended included (clock id as glibc's
# clock_getcpuclockid makes it).
process_ns() { "$python" -c 'import sys, time; print(time.clock_gettime_ns(((~int(sys.argv[1])) << 3) | 2))' "$pid"; }

# Records "binary metric value" lines for one run of one binary.
run_once() {
    index=$1
    binary=$2
    work=$(mktemp -d)
    "$python" "$pacer" --asoundrc /dev/null 48000 > "$work/.asoundrc"
    mkdir -p "$work/.config"
    (
        export HOME="$work" XDG_CONFIG_HOME="$work/.config"
        cd "$work"
        "$tool" "CorvantheV2 Clean" 600 50 30000 -- "$binary"
    ) > "$work/first" || { echo "no console frame within 30 s" >&2; exit 1; }
    read -r pid first < "$work/first"
    echo "$index first_frame $first" >> "$data"

    # Past the start-up overlay (5.3 s) and the start-up mark (5 s).
    sleep 7
    threads > "$work/threads.before"
    before=$(process_ns)
    sleep 10
    after=$(process_ns)
    threads > "$work/threads.after"
    echo "$index idle_cpu $(awk -v d=$((after - before)) 'BEGIN { print d * 100 / 1e10 }')" >> "$data"
    # The main thread is the message thread; PortAudio's thread is the one
    # that keeps the program's own name.
    awk -v pid="$pid" -v index_="$index" '
        NR == FNR { switches[$1] = $2; ns[$1] = $3; next }
        ($1 in switches) {
            name = $1 == pid ? "message" : ($4 == main ? "audio" : $4)
            cpu[name] += ($3 - ns[$1]) * 100 / 1e10
            wakes[name] += ($2 - switches[$1]) / 10
        }
        END {
            for (name in cpu) {
                print index_, "cpu:" name, cpu[name]
                print index_, "wakes:" name, wakes[name]
                if (name != "audio") { restcpu += cpu[name]; restwakes += wakes[name] }
            }
            print index_, "cpu:=all-but-audio", restcpu
            print index_, "wakes:=all-but-audio", restwakes
        }' main="$(cat "/proc/$pid/comm")" "$work/threads.before" "$work/threads.after" >> "$data"

    # Sixteen keys held on the focused upper manual (its lowest key clicked).
    window=$(xdotool search --name "^CorvantheV2 Clean$" | head -n 1)
    xdotool mousemove --window "$window" 290 420 click 1
    keys="a w s e d f t g y h u j k o l p"
    for key in $keys; do xdotool keydown "$key"; done
    sleep 1
    before=$(process_ns)
    sleep 10
    after=$(process_ns)
    for key in $keys; do xdotool keyup "$key"; done
    echo "$index keys16_cpu $(awk -v d=$((after - before)) 'BEGIN { print d * 100 / 1e10 }')" >> "$data"

    stop_organ
    rm -rf "$work"
    work=""
}

for run in $(seq 1 "$runs"); do
    index=0
    for binary in "$@"; do
        index=$((index + 1))
        run_once "$index" "$binary"
    done
done

index=0
for binary in "$@"; do
    index=$((index + 1))
    echo "== $binary: medians of $runs runs on core $BENCH_CPU, paced output =="
    awk -v want="$index" '
        function median(list,    n, i, j, t, v) {
            n = split(list, v, " ")
            for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        $1 == want { values[$2] = values[$2] " " $3 }
        END {
            printf "first frame           %7.0f ms   (goal < 1000 ms)\n", median(values["first_frame"])
            printf "idle CPU, 10 s        %7.2f %%    (goal < 2 %%, audio included)\n", median(values["idle_cpu"])
            printf "16 keys held, 10 s    %7.2f %%\n", median(values["keys16_cpu"])
            print  "at rest, per thread      CPU %   wake-ups/s"
            for (key in values) if (key ~ /^cpu:/) names[substr(key, 5)] = 1
            n = 0
            for (name in names) list[++n] = name
            for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
            for (i = 1; i <= n; i++) {
                name = list[i]
                goal = name == "=all-but-audio" ? "   (goals < 0.5 %, < 50/s)" : ""
                printf "  %-20s %7.2f %10.1f%s\n", name, median(values["cpu:" name]), median(values["wakes:" name]), goal
            }
        }' "$data"
done
