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
source "$(dirname "$0")/../tests/lib.sh"

if [ -z "${PROBIX_NAMESPACE_INSIDE:-}" ]; then
    needs_root "a network namespace needs root"
    export PROBIX_NAMESPACE_INSIDE=1
    exec unshare --net --mount --propagation private "$0" "$build" "$runs"
fi
run_under_x openbox xdotool -- "$0" "$build" "$runs"
start_work
# A window manager, as on a desktop and in the lab's figures.
start_desktop
mount -t sysfs sysfs /sys
ip link set lo up
export PROBIX_TIME_SCALE=1000
unset PROBIX_HARDWARE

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
        # Each start of the window is followed by one of the empty window, and the own cost is
        # the median of the pairs' differences: this machine's speed drifts between minutes.
        windows=() empties=() costs=()
        for run in $(seq 0 "$runs"); do
            window=$(start_mapped_ms "$title" "$build/bin/Probix4420" --host)
            empty=$(start_mapped_ms "Empty Qt window" "$build/bench/empty_window")
            # The first pair reads the libraries and fonts from disk.
            [ "$run" = 0 ] && continue
            windows+=("$window") empties+=("$empty") costs+=($((window - empty)))
        done
        printf '%-12s | %-13s | %-16s | %-18s | %s\n' "$interfaces" "$listed" \
            "$(median "${windows[@]}")" "$(median "${empties[@]}")" "$(median "${costs[@]}")"
    done
done
