#!/usr/bin/env bash
# The window's start on this machine's kind of adapters, beside an empty Qt window in the same
# run: the time until the window of `Probix4420 --host` is mapped, with 2 and with 64 interfaces
# (veth pairs in a network namespace the script makes, with its own sysfs), the veths hidden as
# by default and listed as adapters. Every start but the first finds what the one before found;
# the drivers' fixed wait is taken out by the clock's scale. Goal: the window's own cost (its
# start beyond the empty window's) at most 60 ms with 64 interfaces. Root only; build the
# default preset first.
# Usage: bench/host_window_figures.sh [BUILDDIR] [RUNS]   (default build, 7)
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-7}
title="Talvo - VNL4420/4410 Gigabit Ethernet Diagnostic Program"

if [ -z "${PROBIX_FIGURES_INSIDE:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "a network namespace needs root"; exit 1; }
    export PROBIX_FIGURES_INSIDE=1
    exec unshare --net --mount --propagation private \
        xvfb-run -a -s "-screen 0 1024x700x24" "$0" "$build" "$runs"
fi

work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
# A window manager, as on a desktop and in the lab's figures.
openbox >/dev/null 2>&1 & pids+=($!)
mount -t sysfs sysfs /sys
ip link set lo up
export XDG_CONFIG_HOME=$work/config PROBIX_TIME_SCALE=1000
unset QT_QPA_PLATFORM PROBIX_HARDWARE

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }
# xdotool's own --sync looks only twice a second: look every 2 ms instead.
wait_mapped() {
    until xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do sleep 0.002; done
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# The median time until the program's window is mapped: start_ms TITLE PROGRAM...
start_ms() {
    local title=$1 times=() begin app
    shift
    # One start more, first, whose time is not counted: the libraries and fonts come from disk.
    for run in $(seq 0 "$runs"); do
        begin=$(now_ms)
        "$@" >/dev/null 2>&1 & app=$!
        wait_mapped "$title"
        [ "$run" = 0 ] || times+=($(($(now_ms) - begin)))
        kill "$app"
        wait "$app" 2>/dev/null || true
    done
    median "${times[@]}"
}

veths=0
printf '%-12s | %-13s | %-16s | %-18s | %s\n' interfaces "veths listed" "window (ms)" "empty window (ms)" "own cost (ms)"
for interfaces in 2 64; do
    while [ "$veths" -lt "$interfaces" ]; do
        ip link add "pbxs$veths" type veth peer name "pbxt$veths"
        veths=$((veths + 2))
    done
    for listed in 0 1; do
        export PROBIX_HOST_VIRTUAL=$listed PROBIX_PREFIX=$work/machine-$interfaces-$listed
        "$build/bin/probix" --host list >/dev/null # the keys brought in line once
        window=$(start_ms "$title" "$build/bin/Probix4420" --host)
        empty=$(start_ms "Empty Qt window" "$build/bench/empty_window")
        printf '%-12s | %-13s | %-16s | %-18s | %s\n' "$interfaces" "$listed" "$window" "$empty" \
            "$((window - empty))"
    done
done
