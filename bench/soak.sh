#!/usr/bin/env bash
# Soaks the General page's queries (probix show --watch 0.2, five refreshes a second, with the
# lab's cable pulled and plugged every second) and the test engine (probix diag --until-stopped)
# for SECONDS each (default 600), and prints each process's memory (RSS) and open descriptors
# at the start and at the end, and the drivers left running once it ended (the goal: 0).
# Usage: bench/soak.sh [SECONDS], after a build.
set -uo pipefail
source "$(dirname "$0")/../tests/lib.sh"
bindir=$(cd "$(dirname "$0")/../build/bin" && pwd)
seconds=${1:-600}
start_work
"$bindir/prefixctl" init >/dev/null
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
    "$bindir/prefixctl" lab set 00:1D:9A:44:20:01 cable=$plugged >/dev/null
    [ $plugged = unplugged ] && plugged=plugged || plugged=unplugged
    sleep 1
  done
  "$bindir/prefixctl" lab set 00:1D:9A:44:20:01 cable=plugged >/dev/null
  local last; last=$(figures "$pid")
  kill -INT "$pid"; wait "$pid"
  echo "$name ($seconds s): start $start; end $last; drivers left running: $(drivers_running)"
}
soak "show --watch 0.2" "$bindir/probix" show 0 --watch 0.2
soak "diag --until-stopped" "$bindir/probix" diag 0 --until-stopped
