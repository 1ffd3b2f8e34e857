#!/usr/bin/env bash
# Kills probix set, probix diag and the window with SIGKILL at a random moment, COUNT times each,
# and counts the drivers that are still reported running afterwards (the goal: none), and the
# hive that no longer parses (none). Then the same beside a watch and a second diag that use the
# drivers all along: after each kill they must still run and the watch still print; once the
# companions are killed too, none is left running. Usage: bench/kill_loop.sh [COUNT] (default
# 30), after a build.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/bin
count=${1:-30}
export PROBIX_PREFIX=$(mktemp -d)/machine PROBIX_TIME_SCALE=50 QT_QPA_PLATFORM=offscreen
trap 'rm -rf "$(dirname "$PROBIX_PREFIX")"' EXIT
"$bin/prefixctl" init >/dev/null
running() { "$bin/prefixctl" sc query "$1" 2>/dev/null | grep -c RUNNING; }
# Starts the program and kills it with SIGKILL at a random moment.
kill_one() {
  ${programs[$1]} >/dev/null 2>&1 &
  local pid=$!
  sleep "0.$((RANDOM % 40 + 5))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
declare -A programs=(
  [set]="$bin/probix set 0 NumRxDesc=128 NumTxDesc=300 RegVlanid=5"
  [diag]="$bin/probix diag 0 --until-stopped"
  [window]="$bin/Probix4420"
)
for name in set diag window; do
  left=0
  for ((i = 0; i < count; i++)); do
    kill_one "$name"
    left=$((left + $(running NetXfr) + $(running Chkdrv20)))
    "$bin/prefixctl" reg query 'HKLM\SOFTWARE' >/dev/null || { echo "$name: a hive broke"; exit 1; }
  done
  echo "$name: $count killed, drivers left running: $left"
done

# Beside two programs that go on using the drivers (three at once at each kill).
"$bin/probix" show 0 --watch 1 >"$PROBIX_PREFIX.watch" 2>&1 &
watch=$!
"$bin/probix" diag 1 --until-stopped >/dev/null 2>&1 &
companion=$!
until [ "$(running Chkdrv20)" = 1 ]; do sleep 0.05; done
for name in set diag window; do
  lost=0
  for ((i = 0; i < count; i++)); do
    kill_one "$name"
    # The companions' drivers stay, and the watch goes on printing.
    [ "$(($(running NetXfr) + $(running Chkdrv20)))" = 2 ] || lost=$((lost + 1))
    : >"$PROBIX_PREFIX.watch"
    sleep 0.1
    grep -q "Packet Sent" "$PROBIX_PREFIX.watch" || lost=$((lost + 1))
  done
  echo "$name beside a watch and a diag: $count killed, times the others lost their drivers: $lost"
done
kill -KILL "$watch" "$companion"
wait "$watch" "$companion" 2>/dev/null
echo "companions killed too: drivers left running: $(($(running NetXfr) + $(running Chkdrv20)))"

