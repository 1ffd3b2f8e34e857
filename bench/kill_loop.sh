#!/usr/bin/env bash
# Kills probix set, probix diag and the window with SIGKILL at a random moment, COUNT times each,
# and counts the drivers that are still reported running afterwards (the goal: none), and the
# hive that no longer parses (none). Then the same beside a watch and a second diag that use the
# drivers all along: after each kill they must still run and the watch still print; once the
# companions are killed too, none is left running. Usage: bench/kill_loop.sh [COUNT] (default
# 30), after a build.
set -uo pipefail
count=${1:-30}
export PROBIX_TIME_SCALE=50 QT_QPA_PLATFORM=offscreen
source "$(dirname "$0")/../tests/lib.sh"
bindir=$(cd "$(dirname "$0")/../build/bin" && pwd)
start_work
"$bindir/prefixctl" init >/dev/null
# Starts the program and kills it with SIGKILL at a random moment.
kill_one() {
  ${programs[$1]} >/dev/null 2>&1 &
  local pid=$!
  sleep "0.$((RANDOM % 40 + 5))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
declare -A programs=(
  [set]="$bindir/probix set 0 NumRxDesc=128 NumTxDesc=300 RegVlanid=5"
  [diag]="$bindir/probix diag 0 --until-stopped"
  [window]="$bindir/Probix4420"
)
for name in set diag window; do
  left=0
  for ((i = 0; i < count; i++)); do
    kill_one "$name"
    left=$((left + $(drivers_running)))
    "$bindir/prefixctl" reg query 'HKLM\SOFTWARE' >/dev/null || { echo "$name: a hive broke"; exit 1; }
  done
  echo "$name: $count killed, drivers left running: $left"
done

# Beside two programs that go on using the drivers (three at once at each kill).
"$bindir/probix" show 0 --watch 1 >"$work/watch" 2>&1 &
watch=$!
"$bindir/probix" diag 1 --until-stopped >/dev/null 2>&1 &
companion=$!
until service_is "$diag_service" RUNNING; do sleep 0.05; done
for name in set diag window; do
  lost=0
  for ((i = 0; i < count; i++)); do
    kill_one "$name"
    # The companions' drivers stay, and the watch goes on printing.
    [ "$(drivers_running)" = 2 ] || lost=$((lost + 1))
    : >"$work/watch"
    sleep 0.1
    grep -q "Packet Sent" "$work/watch" || lost=$((lost + 1))
  done
  echo "$name beside a watch and a diag: $count killed, times the others lost their drivers: $lost"
done
kill -KILL "$watch" "$companion"
wait "$watch" "$companion" 2>/dev/null
echo "companions killed too: drivers left running: $(drivers_running)"

