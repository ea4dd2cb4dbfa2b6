#!/usr/bin/env bash
# CPU, wake-ups and memory of the whole release program, at rest and while monitoring a recorded
# camera.
#
#   bench/app/measure_app.sh [--desktop xvfb|gnome|gnome-appindicator|plasma]
#                            [-r RUNS] [-f FPS] [-i INTERVAL]... [-s SETTLE] [-b BIN_DIR]
#                            [DURATION] [mjpeg|yuyv]
#
# DURATION: seconds per phase (default 60). The recording's format: Motion JPEG (default) or the
# camera's uncompressed YUYV, which the file camera plays at 5 frames/s as a webcam is asked for.
# RUNS: how many times every phase runs (default 5); the summary takes the median of the runs.
# FPS: the recording's frame rate (default 15). INTERVAL: a sampling interval to monitor at,
# repeatable (default 0.5 and 1). SETTLE: seconds between the end of the calibration and the
# window (default 10), in which the island's message about the calibration comes and goes.
#
# It builds the release programs, or takes those in BIN_DIR (a release build's bin/, with its
# lib/ and share/ beside it: without the face models the program falls back to Haar) to compare
# another build.
#
# Runs the program on a desktop of its own with a private session bus and temporary home and
# XDG folders: by default an X server (Xvfb, with trayer as the tray when it is installed); with
# --desktop, a real headless GNOME Shell (without or with its AppIndicator extension) or KDE
# Plasma session from the tests' fixture (vertavo_shell_session, built in build/debug), where
# the program runs through Xwayland as it does there by default.
# Phase one: monitoring off. Then one phase per interval: VERTAVO_CAMERA on a composed recording
# of a real face (upright, then upright and slouched in turn), sampled at that interval after a
# calibration. For each phase it prints CPU (the run time the scheduler accounts to every
# thread, from /proc/PID/task/*/schedstat, in nanoseconds) as a share of one core and in ms per
# second, wake-ups a second (voluntary context switches: each is a sleep the thread woke from),
# RSS at one minute into the window and at its end, and peak RSS (VmHWM), then the same per
# thread that used any (the main thread is named vertavo; the camera queue, which also paces the
# file camera, vertavo.camera). A thread that ends inside the window is left out and counted.
set -euo pipefail

runs=5
fps=15
intervals=()
settle=10
bin_dir=
usage() {
    echo "usage: $0 [--desktop xvfb|gnome|gnome-appindicator|plasma] [-r RUNS] [-f FPS]" \
        "[-i INTERVAL]... [-s SETTLE] [-b BIN_DIR] [DURATION] [mjpeg|yuyv]" \
        "  (whole seconds per phase, at least 5)" >&2
    exit 2
}
desktop=xvfb
if [[ ${1:-} == --desktop ]]; then
    [[ $# -ge 2 ]] || usage
    desktop=$2
    shift 2
fi
case $desktop in xvfb | gnome | gnome-appindicator | plasma) ;; *) usage ;; esac
while getopts r:f:i:s:b: option; do
    case $option in
        r) runs=$OPTARG ;;
        f) fps=$OPTARG ;;
        i) intervals+=("$OPTARG") ;;
        s) settle=$OPTARG ;;
        b) bin_dir=$(cd "$OPTARG" && pwd) || usage ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
((${#intervals[@]})) || intervals=(0.5 1)
duration=${1:-60}
format=${2:-mjpeg}
if [[ $# -gt 2 ]] || ! [[ $duration =~ ^[0-9]+$ ]] || ((duration < 5)) ||
    [[ $format != mjpeg && $format != yuyv ]]; then
    usage
fi
[[ $runs =~ ^[0-9]+$ ]] && ((runs >= 1)) || usage
[[ $fps =~ ^[0-9]+$ ]] && ((fps >= 1)) || usage
[[ $settle =~ ^[0-9]+$ ]] || usage
for interval in "${intervals[@]}"; do
    # The settings accept 0.1 to 10 s.
    awk -v i="$interval" 'BEGIN {exit !(i ~ /^[0-9]+(\.[0-9]+)?$/ && i >= 0.1 && i <= 10)}' || usage
done
root=$(cd "$(dirname "$0")/../.." && pwd)
bin_dir=${bin_dir:-$root/build/release/bin}
bin=$bin_dir/vertavo

for tool in Xvfb dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 1; }
done
assets=${VERTAVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vertavo}
if [[ $bin_dir == "$root/build/release/bin" ]]; then
    (cd "$root" && cmake --preset release -DVERTAVO_ASSETS="$assets" >/dev/null &&
        cmake --build build/release --target vertavo vertavo_compose_recording >/dev/null)
fi
[[ -x $bin ]] || { echo "$bin is missing" >&2; exit 1; }
if [[ $desktop != xvfb ]]; then
    (cd "$root" && cmake --preset debug -DVERTAVO_ASSETS="$assets" >/dev/null &&
        cmake --build build/debug --target vertavo_shell_session >/dev/null)
fi

work=$(mktemp -d)
pids=()
app=
# shellcheck source=bench/app/private_desktop.sh
source "$root/bench/app/private_desktop.sh"
trap cleanup EXIT

start_xvfb() {
    # The desktop: X server on a free display, private bus with no service folders, folders.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$work/display" 2>/dev/null &
    pids+=($!)
    wait_for 20 file_filled "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
    display=:$(head -n1 "$work/display")

    mkdir -p "$work/bus" "$work/home" "$work/data" "$work/config" "$work/cache" "$work/runtime"
    chmod 700 "$work/runtime"
    printf 'pcm.!default { type null }\n' >"$work/home/.asoundrc"
    start_session_bus "$work/bus" /dev/stderr
    export DISPLAY=$display QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1
    use_private_folders

    tray=none
    if command -v trayer >/dev/null; then
        trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
        pids+=($!)
        tray=trayer
        sleep 1  # the tray must be up before the program asks for it
    fi
}

# A real shell: the fixture's session, whose environment the program gets.
start_shell() {
    local session=$root/build/debug/bin/vertavo_shell_session
    # A sanitizer build: its leak check has nothing to say about the measurement.
    ASAN_OPTIONS=detect_leaks=0 "$session" "$desktop" "$work/session.env" >"$work/session.log" 2>&1 &
    pids+=($!)
    wait_for 90 grep -q '^ready$' "$work/session.log" ||
        { echo "the $desktop session did not start:" >&2; cat "$work/session.log" >&2; exit 1; }
    # shellcheck source=/dev/null
    source "$work/session.env"
    unset QT_QPA_PLATFORM SESSION_MANAGER VERTAVO_CAMERA VERTAVO_CAMERA_FPS
    case $desktop in
        gnome) tray="none (the no-tray window)" ;;
        gnome-appindicator) tray="GNOME's AppIndicator extension" ;;
        plasma) tray="Plasma's system tray" ;;
    esac
}

if [[ $desktop == xvfb ]]; then
    start_xvfb
else
    start_shell
fi

now() { date +%s.%N; }
# One line per thread: id, run time in ns, voluntary context switches, name.
thread_sample() {
    local task
    for task in /proc/"$1"/task/*; do
        printf '%s %s %s %s\n' "${task##*/}" "$(cut -d' ' -f1 "$task/schedstat")" \
            "$(awk '$1 == "voluntary_ctxt_switches:" {print $2}' "$task/status")" \
            "$(tr ' ' '_' <"$task/comm")"
    done 2>/dev/null | sort
}
status_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }
mb() { awk -v kb="$1" 'BEGIN {printf "%.1f MB", kb / 1024}'; }
# awk prints numbers with 6 digits unless told otherwise: a time stamp needs printf.
later() { awk -v t="$1" -v d="$2" 'BEGIN {printf "%.3f", t + d}'; }
sleep_until() { sleep "$(awk -v end="$1" -v now="$(now)" 'BEGIN {d = end - now; printf "%.3f", (d > 0 ? d : 0)}')"; }
answers() { "$bin" --status >/dev/null 2>&1; }
status_has() { "$bin" --status 2>/dev/null | grep -Eq "$1"; }

data_file() {
    mkdir -p "$XDG_DATA_HOME/Orvanta"
    printf '{"settings":{"detectionVersion":2,"sampleInterval":%s,"consecutiveBadSamplesThreshold":2,"slouchTolerance":0.18,"nudgeCooldown":90,"notificationsEnabled":true,"notchAlertsEnabled":true,"systemNotificationsEnabled":false,"soundEnabled":false,"idlePauseEnabled":false,"notchAlertAppearance":"system"},"onboardingComplete":true,"monitoringEnabled":%s,"days":[]}' \
        "$2" "$1" >"$XDG_DATA_HOME/Orvanta/data.json"
}

mkdir -p "$work/results"
# Samples the running program for $duration seconds, prints its lines and keeps them for the
# summary in $work/results/PHASE.RUN (one line per thread name: ms of CPU a second, wake-ups a
# second; "(all)" for the whole program, "(rss)" for RSS at the end in kB).
measure() {
    local pid=$1 label=$2 phase=$3 run=$4
    local t0 rss_minute="n/a (window under 1 min)"
    thread_sample "$pid" >"$work/threads0"
    t0=$(now)
    if ((duration >= 60)); then
        sleep_until "$(later "$t0" 60)"
        rss_minute=$(mb "$(status_kb "$pid" VmRSS)")
    fi
    sleep_until "$(later "$t0" "$duration")"
    local t1 rss
    thread_sample "$pid" >"$work/threads1"
    t1=$(now)
    rss=$(status_kb "$pid" VmRSS)
    # Threads born in the window count from 0; threads that ended in it are counted apart.
    join -a2 -e0 -o 0,1.2,1.3,2.2,2.3,2.4 "$work/threads0" "$work/threads1" |
        awk -v t0="$t0" -v t1="$t1" '{
                cpu[$6] += ($4 - $2) / 1e6 / (t1 - t0); wake[$6] += ($5 - $3) / (t1 - t0)
                allc += ($4 - $2) / 1e6 / (t1 - t0); allw += ($5 - $3) / (t1 - t0)
            }
            END {
                printf "(all) %.4f %.3f\n", allc, allw
                for (name in cpu) printf "%s %.4f %.3f\n", name, cpu[name], wake[name]
            }' >"$work/results/$phase.$run"
    echo "(rss) $rss 0" >>"$work/results/$phase.$run"
    local ended
    ended=$(join -v1 "$work/threads0" "$work/threads1" | wc -l)
    awk -v label="$label" -v run="$run" -v t0="$t0" -v t1="$t1" -v minute="$rss_minute" \
        -v rss="$(mb "$rss")" -v peak="$(mb "$(status_kb "$pid" VmHWM)")" -v ended="$ended" '
        $1 == "(all)" {
            printf "%-14s run %d · CPU %.3f %% of one core (%.3f ms/s) · %.1f wake-ups/s over %.1f s · RSS at 1 min %s · RSS at end %s · peak RSS %s%s\n",
                label, run, $2 / 10, $2, $3, t1 - t0, minute, rss, peak,
                (ended > 0 ? " · " ended " thread(s) ended in the window" : "")
        }' "$work/results/$phase.$run"
    awk '$1 != "(all)" && $1 != "(rss)" && ($2 > 0 || $3 > 0) {
            printf "    %-18s %7.3f ms/s %6.1f wake-ups/s\n", $1, $2, $3
        }' "$work/results/$phase.$run" | sort
}

# The median over the runs of one phase: the whole program, RSS, then each thread name.
summary() {
    local phase=$1 label=$2
    cat "$work/results/$phase".* | awk -v label="$label" -v runs="$runs" '
        function median(list, n,    i, j, t, a) {
            n = split(list, a, " ")
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) {
                t = a[j]; a[j] = a[j - 1]; a[j - 1] = t
            }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        { seen[$1]++; cpu[$1] = cpu[$1] " " $2; wake[$1] = wake[$1] " " $3 }
        END {
            # A thread missing from a run counts as 0 there.
            for (name in seen) for (k = seen[name]; k < runs; k++) { cpu[name] = cpu[name] " 0"; wake[name] = wake[name] " 0" }
            printf "%-14s median of %d: CPU %.3f %% of one core (%.3f ms/s) · %.1f wake-ups/s · RSS at end %.1f MB\n",
                label, runs, median(cpu["(all)"]) / 10, median(cpu["(all)"]), median(wake["(all)"]),
                median(cpu["(rss)"]) / 1024
            for (name in seen) if (name != "(all)" && name != "(rss)" && (median(cpu[name]) > 0 || median(wake[name]) > 0))
                printf "    %-18s %7.3f ms/s %6.1f wake-ups/s\n", name, median(cpu[name]), median(wake[name]) | "sort"
        }'
}

quit_program() {
    "$bin" --quit >/dev/null 2>&1 || kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
}

echo "vertavo $(git -C "$root" describe --always --dirty 2>/dev/null || echo) · $bin · Release · $(nproc) cores · desktop: $desktop · tray: $tray · $duration s per phase after $settle s · $runs runs · recording: $format, $fps frames/s"

compose=("$bin_dir/vertavo_compose_recording" "$work/recording.avi" "$((duration + settle + 45))" "$fps")
[[ $format == yuyv ]] && compose+=(--yuyv)
"${compose[@]}"
for ((run = 1; run <= runs; run++)); do
    # At rest: monitoring off.
    data_file false 0.5
    "$bin" >"$work/rest.log" 2>&1 &
    app=$!
    wait_for 20 answers || { echo "vertavo did not answer --status" >&2; cat "$work/rest.log" >&2; exit 1; }
    measure "$app" "at rest" rest "$run"
    quit_program

    # Monitoring: the recording as the camera, calibrated, then sampled at each interval.
    for interval in "${intervals[@]}"; do
        data_file true "$interval"
        VERTAVO_CAMERA=$work/recording.avi "$bin" >"$work/monitor.log" 2>&1 &
        app=$!
        wait_for 20 status_has '"cameraReady": *true' ||
            { echo "the camera did not come up" >&2; "$bin" --status >&2 || true; exit 1; }
        "$bin" --calibrate
        wait_for 60 status_has '"isCalibrated": *true' ||
            { echo "calibration did not finish" >&2; "$bin" --status >&2 || true; exit 1; }
        sleep "$settle"
        measure "$app" "monitoring $interval s" "monitor-$interval" "$run"
        status=$("$bin" --status | tr -d '\n')
        quit_program
        ((run == runs)) && echo "status at the end: $status"
    done
done

echo
summary rest "at rest"
for interval in "${intervals[@]}"; do
    summary "monitor-$interval" "monitoring $interval s"
done
