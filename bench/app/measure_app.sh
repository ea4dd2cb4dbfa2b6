#!/usr/bin/env bash
# CPU and memory of the whole release program, at rest and while monitoring a recorded camera.
#
#   bench/app/measure_app.sh [--desktop xvfb|gnome|gnome-appindicator|plasma] [DURATION]
#                                              (seconds per phase, default 60)
#
# Runs build/release/bin/vertavo on a desktop of its own with a private session bus and
# temporary home and XDG folders: by default an X server (Xvfb, with trayer as the tray when it
# is installed); with --desktop, a real headless GNOME Shell (without or with its AppIndicator
# extension) or KDE Plasma session from the tests' fixture (vertavo_shell_session, built in
# build/debug), where the program runs through Xwayland as it does there by default.
# Phase one: monitoring off. Phase two: VERTAVO_CAMERA on a composed 15 frames/s Motion-JPEG
# recording of a real face (upright, then upright and slouched in turn), sampled every 0.5 s
# after a calibration. For each phase it prints CPU (utime + stime from /proc/PID/stat) as a
# share of one core over the window, RSS at one minute into the window and at its end, and peak
# RSS (VmHWM), then the CPU share of each thread that used any (the main thread is named
# vertavo; the camera queue, which also paces the file camera, vertavo.camera).
set -euo pipefail

usage() {
    echo "usage: $0 [--desktop xvfb|gnome|gnome-appindicator|plasma] [DURATION]" \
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
duration=${1:-60}
if [[ $# -gt 1 ]] || ! [[ $duration =~ ^[0-9]+$ ]] || ((duration < 5)); then
    usage
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/release
bin=$build/bin/vertavo

for tool in Xvfb dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 1; }
done
assets=${VERTAVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vertavo}
(cd "$root" && cmake --preset release -DVERTAVO_ASSETS="$assets" >/dev/null &&
    cmake --build build/release --target vertavo vertavo_compose_recording >/dev/null)
if [[ $desktop != xvfb ]]; then
    (cd "$root" && cmake --preset debug -DVERTAVO_ASSETS="$assets" >/dev/null &&
        cmake --build build/debug --target vertavo_shell_session >/dev/null)
fi

work=$(mktemp -d)
pids=()
app=
cleanup() {
    if [[ -n $app ]]; then kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; fi
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}
file_filled() { [[ -s $1 ]]; }

start_xvfb() {
    # The desktop: X server on a free display, private bus with no service folders, folders.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$work/display" 2>/dev/null &
    pids+=($!)
    wait_for 20 file_filled "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
    display=:$(head -n1 "$work/display")

    mkdir -p "$work/bus" "$work/home" "$work/data" "$work/config" "$work/cache" "$work/runtime"
    chmod 700 "$work/runtime"
    printf 'pcm.!default { type null }\n' >"$work/home/.asoundrc"
    cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=4 4>"$work/address" &
    pids+=($!)
    wait_for 10 file_filled "$work/address" || { echo "dbus-daemon did not start" >&2; exit 1; }

    export DISPLAY=$display QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
    export DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
    export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
    export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
    unset WAYLAND_DISPLAY SESSION_MANAGER VERTAVO_CAMERA VERTAVO_CAMERA_FPS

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

clock_ticks=$(getconf CLK_TCK)
now() { date +%s.%N; }
# utime + stime in clock ticks; the fields after the command name, which is in parentheses.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
# One line per thread: id, utime + stime in clock ticks, name.
thread_ticks() {
    local task
    for task in /proc/"$1"/task/*; do
        printf '%s %s %s\n' "${task##*/}" "$(sed 's/^.*) //' "$task/stat" | awk '{print $12 + $13}')" \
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
    printf '{"settings":{"detectionVersion":2,"sampleInterval":0.5,"consecutiveBadSamplesThreshold":2,"slouchTolerance":0.18,"nudgeCooldown":90,"notificationsEnabled":true,"notchAlertsEnabled":true,"systemNotificationsEnabled":false,"soundEnabled":false,"idlePauseEnabled":false,"notchAlertAppearance":"system"},"onboardingComplete":true,"monitoringEnabled":%s,"days":[]}' \
        "$1" >"$XDG_DATA_HOME/Orvanta/data.json"
}

# Samples the running program for $duration seconds and prints one line.
measure() {
    local pid=$1 label=$2
    local t0 c0 rss_minute="n/a (window under 1 min)"
    t0=$(now)
    c0=$(cpu_ticks "$pid")
    thread_ticks "$pid" >"$work/threads0"
    if ((duration >= 60)); then
        sleep_until "$(later "$t0" 60)"
        rss_minute=$(mb "$(status_kb "$pid" VmRSS)")
    fi
    sleep_until "$(later "$t0" "$duration")"
    local c1 t1
    c1=$(cpu_ticks "$pid")
    t1=$(now)
    thread_ticks "$pid" >"$work/threads1"
    local cpu window
    cpu=$(awk -v c="$((c1 - c0))" -v hz="$clock_ticks" -v t0="$t0" -v t1="$t1" \
        'BEGIN {printf "%.2f", 100 * c / hz / (t1 - t0)}')
    window=$(awk -v t0="$t0" -v t1="$t1" 'BEGIN {printf "%.1f", t1 - t0}')
    printf '%-11s CPU %s %% of one core over %s s · RSS at 1 min %s · RSS at end %s · peak RSS %s\n' \
        "$label" "$cpu" "$window" "$rss_minute" "$(mb "$(status_kb "$pid" VmRSS)")" \
        "$(mb "$(status_kb "$pid" VmHWM)")"
    # Where the time went, per thread that used any (threads born in the window count from 0).
    join -a2 -e0 -o 0,1.2,2.2,2.3 "$work/threads0" "$work/threads1" |
        awk -v hz="$clock_ticks" -v t0="$t0" -v t1="$t1" \
            '$3 > $2 {printf "    thread %-7s %-16s %5.2f %%\n", $1, $4, 100 * ($3 - $2) / hz / (t1 - t0)}'
}

quit_program() {
    "$bin" --quit >/dev/null 2>&1 || kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
}

echo "vertavo $(git -C "$root" describe --always --dirty 2>/dev/null || echo) · Release · $(nproc) cores · desktop: $desktop · tray: $tray · $duration s per phase"

# At rest: monitoring off.
data_file false
"$bin" >"$work/rest.log" 2>&1 &
app=$!
wait_for 20 answers || { echo "vertavo did not answer --status" >&2; cat "$work/rest.log" >&2; exit 1; }
measure "$app" "at rest"
quit_program

# Monitoring: the recording as the camera, calibrated, then sampled at the 0.5 s interval.
"$build/bin/vertavo_compose_recording" "$work/recording.avi" "$((duration + 45))" 15
data_file true
VERTAVO_CAMERA=$work/recording.avi "$bin" >"$work/monitor.log" 2>&1 &
app=$!
wait_for 20 status_has '"cameraReady": *true' ||
    { echo "the camera did not come up" >&2; "$bin" --status >&2 || true; exit 1; }
"$bin" --calibrate
wait_for 20 status_has '"isCalibrated": *true' ||
    { echo "calibration did not finish" >&2; "$bin" --status >&2 || true; exit 1; }
measure "$app" "monitoring"
echo "status at the end: $("$bin" --status | tr -d '\n')"
quit_program
