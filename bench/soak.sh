#!/usr/bin/env bash
# Soaks the General page's queries (probix show --watch 0.2, five refreshes a second, with the
# lab's cable pulled and plugged every second) and the test engine (probix diag --until-stopped)
# for SECONDS each (default 600), and prints each process's memory (RSS) and open descriptors
# at the start and at the end, and the drivers left running once it ended (the goal: 0).
# Usage: bench/soak.sh [SECONDS], after a build.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/bin
seconds=${1:-600}
export PROBIX_PREFIX=$(mktemp -d)/machine
trap 'rm -rf "$(dirname "$PROBIX_PREFIX")"' EXIT
"$bin/prefixctl" init >/dev/null
figures() { echo "rss $(awk '/VmRSS/ {print $2}' "/proc/$1/status") kB, fds $(ls "/proc/$1/fd" | wc -l)"; }
soak() {
  local name=$1; shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  local start; start=$(figures "$pid")
  local end=$((SECONDS + seconds))
  local plugged=unplugged
  while ((SECONDS < end)); do
    "$bin/prefixctl" lab set 00:1D:9A:44:20:01 cable=$plugged >/dev/null
    [ $plugged = unplugged ] && plugged=plugged || plugged=unplugged
    sleep 1
  done
  "$bin/prefixctl" lab set 00:1D:9A:44:20:01 cable=plugged >/dev/null
  local last; last=$(figures "$pid")
  kill -INT "$pid"; wait "$pid"
  local left=$(( $("$bin/prefixctl" sc query NetXfr 2>/dev/null | grep -c RUNNING) +
                 $("$bin/prefixctl" sc query Chkdrv20 2>/dev/null | grep -c RUNNING) ))
  echo "$name ($seconds s): start $start; end $last; drivers left running: $left"
}
soak "show --watch 0.2" "$bin/probix" show 0 --watch 0.2
soak "diag --until-stopped" "$bin/probix" diag 0 --until-stopped
