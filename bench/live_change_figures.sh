#!/usr/bin/env bash
# What a probix set does to a running interface, in network namespaces of the script's own (a
# veth pair, its peer in a second namespace; nothing reaches this machine's interfaces): for each
# kind of change, the downs ip monitor sees and the pings lost at 10 ms intervals from the peer;
# then the time of a set that changes one offload, beside ethtool -K changing the same in the same
# run (medians of RUNS, with the drivers' fixed wait at its real length and taken out).
# Usage: bench/live_change_figures.sh [BINDIR] [RUNS]   (as root)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bindir=$(cd "${1:-$here/../build/bin}" && pwd)
runs=${2:-11}
probix=$bindir/probix
# shellcheck source=../tests/lib.sh
. "$here/../tests/lib.sh"
# shellcheck source=../tests/probix/veth_lab.sh
. "$here/../tests/probix/veth_lab.sh"
export PROBIX_HARDWARE=linux PROBIX_HOST_VIRTUAL=1

toggle_gro() { # the next value of rx-gro, turned by probix
    gro=$((1 - gro))
    "$probix" set pbxa "rx-gro=$gro"
}
toggle_gro_ethtool() {
    gro=$((1 - gro))
    ethtool -K pbxa gro "$([ "$gro" = 1 ] && echo on || echo off)"
}

inside() {
    work=$1
    make_veth_lab
    export PROBIX_PREFIX=$work/host PROBIX_TIME_SCALE=1000
    "$probix" list >/dev/null
    echo "| change | downs | pings lost |"
    echo "| --- | --- | --- |"
    for change in "rx-gro=1" "MTU=1400" "ReceiveChannels=2 TransmitChannels=2" \
        "NetworkAddress=020000000077"; do
        # shellcheck disable=SC2086
        watched_set "$change" $change | sed 's/^\(.*\): \([0-9]*\) downs, \(.*\)% pings lost$/| \1 | \2 | \3 % |/'
    done
    gro=$(ethtool -k pbxa | sed -n 's/^generic-receive-offload: \(on\|off\).*/\1/p' | sed 's/on/1/;s/off/0/')
    echo
    echo "| one offload | median of $runs |"
    echo "| --- | --- |"
    echo "| ethtool -K | $(median_ms "$runs" toggle_gro_ethtool) ms |"
    echo "| probix set, drivers' wait taken out | $(median_ms "$runs" toggle_gro) ms |"
    export PROBIX_TIME_SCALE=1
    echo "| probix set | $(median_ms "$runs" toggle_gro) ms |"
}

if [ "${3:-}" = --inside ]; then
    inside "$4"
    exit 0
fi
needs_root "it makes network namespaces"
start_work
unshare --net --mount --propagation private "$0" "$bindir" "$runs" --inside "$work"
