#!/usr/bin/env bash
# What the window costs a user, measured on the default lab under Xvfb with a window manager
# and a tray: start-up until the window is mapped (the drivers' fixed 100 ms wait taken out by
# the clock's scale), resident memory after start-up, and CPU use while the window sits hidden
# in the tray. An empty Qt window (build/bench/empty_window) is mapped in the same run, beside.
# Usage: bench/window_figures.sh [BINDIR] [SECONDS] [RUNS]   (default build/bin, 10, 5)
set -euo pipefail

bindir=$(realpath "${1:-build/bin}")
seconds=${2:-10}
runs=${3:-5}
source "$(dirname "$0")/../tests/lib.sh"
run_under_x openbox trayer xdotool -- "$0" "$bindir" "$seconds" "$runs"
start_work
start_desktop --tray
"$bindir/prefixctl" init >/dev/null

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

starts=()
empties=()
benches=$(dirname "$bindir")/bench
for _ in $(seq "$runs"); do
    begin=$(now_ms)
    PROBIX_TIME_SCALE=1000 "$bindir/Probix4420" >/dev/null 2>&1 & app=$!
    wait_mapped "$title"
    starts+=($(( $(now_ms) - begin )))
    request_exit
    wait "$app" || true
    if [ -x "$benches/empty_window" ]; then
        begin=$(now_ms)
        "$benches/empty_window" >/dev/null 2>&1 & empty=$!
        wait_mapped "Empty Qt window"
        empties+=($(( $(now_ms) - begin )))
        kill "$empty"
        wait "$empty" 2>/dev/null || true
    fi
done
echo "start-up to the window mapped: median $(median "${starts[@]}") ms of ${starts[*]} ms"
if [ ${#empties[@]} -gt 0 ]; then
    echo "an empty Qt window mapped:      median $(median "${empties[@]}") ms of ${empties[*]} ms"
    echo "the window's own cost:          $(( $(median "${starts[@]}") - $(median "${empties[@]}") )) ms"
fi

"$bindir/Probix4420" >/dev/null 2>&1 & app=$!; pids+=($app)
window=$(xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
sleep 1
echo "resident memory after start-up: $(awk '/VmRSS/ { printf "%.1f MB", $2 / 1024 }' /proc/$app/status)"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
sleep 1
if perf stat -e task-clock true >/dev/null 2>&1; then
    # The task clock counts nanoseconds where the process tick counts only hundredths.
    perf stat -x, -e task-clock -p "$app" -- sleep "$seconds" 2>"$work/perf" >/dev/null
    awk -F, -v s="$seconds" '/task-clock/ {
        printf "CPU while hidden in the tray: %.3f %% of one core over %d s\n", $1 / 10 / s, s }' \
        "$work/perf"
else
    hz=$(getconf CLK_TCK)
    before=$(ticks "$app")
    sleep "$seconds"
    after=$(ticks "$app")
    awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "CPU while hidden in the tray: %.3f %% of one core over %d s\n", 100 * t / hz / s, s }'
fi
request_exit
