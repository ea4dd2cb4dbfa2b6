#!/usr/bin/env bash
# The programs' threads, CPU and memory just after start, on each BLAS the machine has.
#
#   bench/app/measure_threads.sh [BIN_DIR]     (default: the release build's bin/, built first)
#
# For each BLAS (the machine's own choice, then OpenBLAS's pthread and OpenMP builds and the
# reference BLAS through LD_LIBRARY_PATH, each only when installed) it runs:
# - vertavo at rest (monitoring off) on an X server, a private session bus and home folders of its
#   own, and prints its threads with their names and its RSS after 4 s, and its CPU time (user +
#   system, from /proc/PID/stat) in the first 4 and the first 5 s;
# - vertavo-replay on a folder of one photo, and prints every thread seen while it ran (polled),
#   its CPU time (user + system) and its peak RSS (from GNU time, installed by scripts/setup;
#   without it, the highest that polling saw).
# No variable of the caller's that limits a library's threads reaches the programs.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -gt 1 || ${1:-} == -* ]]; then
    echo "usage: $0 [BIN_DIR]" >&2
    exit 2
fi
bin_dir=${1:-}
if [[ -z $bin_dir ]]; then
    assets=${VERTAVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vertavo}
    (cd "$root" && cmake --preset release -DVERTAVO_ASSETS="$assets" >/dev/null &&
        cmake --build build/release --target vertavo vertavo-replay >/dev/null)
    bin_dir=$root/build/release/bin
fi
for tool in Xvfb dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 1; }
done
photo=${VERTAVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vertavo}/photos/grace_hopper.jpg
[[ -f $photo ]] || { echo "$photo is missing: run scripts/setup" >&2; exit 1; }
unset OPENBLAS_NUM_THREADS GOTO_NUM_THREADS OMP_NUM_THREADS

work=$(mktemp -d)
pids=()
app=
# shellcheck source=bench/app/private_desktop.sh
source "$root/bench/app/private_desktop.sh"
trap cleanup EXIT

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 20 file_filled "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
start_session_bus "$work" /dev/null
export DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1
use_private_folders
mkdir -p "$HOME" "$XDG_DATA_HOME/Orvanta" "$XDG_RUNTIME_DIR" "$work/one-frame"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
cp "$photo" "$work/one-frame/"

hz=$(getconf CLK_TCK)
seconds() { awk -v t="$1" -v hz="$hz" 'BEGIN {printf "%.2f s", t / hz}'; }
# utime + stime in clock ticks; the fields after the command name, which is in parentheses.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
status_kb() { awk -v key="$2:" '$1 == key {printf "%.1f MB", $2 / 1024}' "/proc/$1/status"; }
# "name×count, …" of the thread names in a file of "id name" lines.
names() { cut -d' ' -f2- "$1" | sort | uniq -c | awk '{n = $1; $1 = ""; printf "%s%s×%d", s, substr($0, 2), n; s = ", "}'; }
# One "id name" line per thread, with shell builtins only, so that polling a short run misses little.
threads() {
    local task name
    for task in /proc/"$1"/task/*; do
        read -r name <"$task/comm" && echo "${task##*/} $name"
    done 2>/dev/null
}

lib=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
label=$bin_dir
[[ -n ${1:-} ]] || label="vertavo $(git -C "$root" describe --always --dirty 2>/dev/null) · Release"
echo "$label · $(nproc) cores · $(readlink -f "$lib/libblas.so.3" | sed "s|$lib/||") as the machine's BLAS"
for blas in "machine's own" openblas-pthread openblas-openmp blas; do
    path=
    case $blas in
        "machine's own") ;;
        blas) path=$lib/blas:$lib/lapack ;;
        *) path=$lib/$blas ;;
    esac
    if [[ -n $path && ! -d ${path%%:*} ]]; then
        echo "$blas: ${path%%:*} is absent"
        continue
    fi
    echo "$blas${path:+ (LD_LIBRARY_PATH=$path)}"

    # As bench/app/measure_app.sh at rest: set up, monitoring off.
    printf '{"settings":{"detectionVersion":2,"sampleInterval":0.5,"consecutiveBadSamplesThreshold":2,"slouchTolerance":0.18,"nudgeCooldown":90,"notificationsEnabled":true,"notchAlertsEnabled":true,"systemNotificationsEnabled":false,"soundEnabled":false,"idlePauseEnabled":false,"notchAlertAppearance":"system"},"onboardingComplete":true,"monitoringEnabled":false,"days":[]}' \
        >"$XDG_DATA_HOME/Orvanta/data.json"
    start=$(date +%s.%N)
    LD_LIBRARY_PATH=$path "$bin_dir/vertavo" >"$work/vertavo.log" 2>&1 &
    app=$!
    sleep "$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN {printf "%.3f", s + 4 - n}')"
    threads "$app" >"$work/threads"
    cpu4=$(cpu_ticks "$app")
    rss=$(status_kb "$app" VmRSS)
    sleep "$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN {printf "%.3f", s + 5 - n}')"
    cpu5=$(cpu_ticks "$app")
    printf '  vertavo at rest: %d threads after 4 s (%s) · CPU in the first 4 s %s, in the first 5 s %s · RSS after 4 s %s\n' \
        "$(wc -l <"$work/threads")" "$(names "$work/threads")" "$(seconds "$cpu4")" "$(seconds "$cpu5")" "$rss"
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=

    : >"$work/seen"
    # GNU time reports the peak RSS, which polling could miss; the shell's time has the CPU only.
    if [[ -x /usr/bin/time ]]; then
        LD_LIBRARY_PATH=$path /usr/bin/time -f '%U %S %M' -o "$work/replay.time" \
            "$bin_dir/vertavo-replay" "$work/one-frame" >"$work/replay.out" 2>/dev/null &
    else
        TIMEFORMAT='%U %S'
        { time LD_LIBRARY_PATH=$path "$bin_dir/vertavo-replay" "$work/one-frame" >"$work/replay.out" 2>/dev/null; } 2>"$work/replay.time" &
    fi
    runner=$!
    # The tool is the runner's child; follow it until it ends.
    replay=
    peak=
    while kill -0 "$runner" 2>/dev/null; do
        [[ -n $replay ]] || replay=$(pgrep -P "$runner" -x vertavo-replay || true)
        if [[ -n $replay ]]; then
            threads "$replay" >>"$work/seen" || true
            now_peak=$(status_kb "$replay" VmHWM 2>/dev/null) || true
            [[ -z $now_peak ]] || peak=$now_peak
        fi
        sleep 0.002
    done
    wait "$runner"
    sort -u "$work/seen" | awk 'NF > 1' >"$work/threads"
    printf '  vertavo-replay on one frame: %d threads seen (%s) · CPU %s · peak RSS %s\n' \
        "$(wc -l <"$work/threads")" "$(names "$work/threads")" \
        "$(awk '{printf "%.2f s (user %.2f, system %.2f)", $1 + $2, $1, $2}' "$work/replay.time")" \
        "$(awk -v polled="${peak:-n/a}" 'NF > 2 {printf "%.1f MB", $3 / 1024; next} {print polled}' "$work/replay.time")"
done
