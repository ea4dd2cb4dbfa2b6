# shellcheck shell=bash
# Shared by the bench scripts here (sourced): waiting, and a private session bus and home
# folders for the programs they measure, and the cleanup on exit. Needs $work (a scratch
# folder), the array pids and $app (the measured program's pid, or empty).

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

# Starts a private session bus listening in folder $1, with dbus-daemon's errors going to $2,
# and makes it the programs' session and system bus.
start_session_bus() {
    cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=4 4>"$work/address" 2>"$2" &
    pids+=($!)
    wait_for 10 file_filled "$work/address" || { echo "dbus-daemon did not start" >&2; exit 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
    export DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
}

# Home and XDG folders under $work, and nothing of the caller's session or camera.
use_private_folders() {
    export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
    export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
    unset WAYLAND_DISPLAY SESSION_MANAGER VERTAVO_CAMERA VERTAVO_CAMERA_FPS
}

# Ends the program (pid in $app) and then every helper in $pids, newest first, and removes
# $work; for the sourcing script's EXIT trap.
cleanup() {
    if [[ -n ${app:-} ]]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
