#!/usr/bin/env bash
# What starting a program and growing its data cost, beside the figures measured before the
# command line shed the GUI libraries and the hives their quadratic costs, and beside the
# peers measured in the same run: `ip -j link` for a command that lists interfaces, and an
# empty Qt window for a window's start-up. Build the default preset first.
# Usage: bench/startup_figures.sh [BUILDDIR]   (default build)
set -euo pipefail

build=$(realpath "${1:-build}")
bin=$build/bin
benches=$build/bench
source "$(dirname "$0")/../tests/lib.sh"
run_under_x openbox trayer xdotool strace -- "$0" "$build"
start_work
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset PROBIX_TIME_SCALE PROBIX_HARDWARE
"$bin/prefixctl" init >/dev/null

# A Google Benchmark figure (real time) in ms: bench_ms PROGRAM FILTER.
bench_ms() {
    "$benches/$1" --benchmark_filter="$2" --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR == 2 {
            scale = $5 == "ns" ? 1e-6 : $5 == "us" ? 1e-3 : $5 == "s" ? 1e3 : 1
            printf "%.4g", $3 * scale }'
}

# How often probix list calls fsync and rename.
syscall_count() {
    strace -f -c -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$work/strace" \
        "$bin/probix" list --json >/dev/null 2>&1
    awk -v names="$1" 'BEGIN { n = split(names, want, ",") }
        { for (i = 1; i <= n; ++i) if ($NF == want[i]) sum += $4 }
        END { print sum + 0 }' "$work/strace"
}

row() { printf '%-44s | %-26s | %-26s | %s\n' "$@"; }

row "figure" "before" "now" "peer, measured now"
row "--------------------------------------------" "--------------------------" \
    "--------------------------" "------------------"

doc3=$(bench_ms document_bench 'BM_Document/teardown:0/adapters:3/')
doc64=$(bench_ms document_bench 'BM_Document/teardown:0/adapters:64/')
if command -v strace >/dev/null; then
    fsyncs=$(syscall_count fsync,fdatasync)
    renames=$(syscall_count rename,renameat,renameat2)
else
    fsyncs="?" renames="?"
fi
row "document construction, default lab" "8.3-8.7 ms" "$doc3 ms" "3.1 ms with syncs out (then)"
row "  fsyncs and renames per probix list" "14 and 7" "$fsyncs and $renames" ""

list=$(median_ms 11 "$bin/probix" list --json)
fast=$(PROBIX_TIME_SCALE=1000 median_ms 11 "$bin/probix" list --json)
ip=$(median_ms 11 ip -j link)
nothing=$(median_ms 11 /bin/true)
libraries=$(ldd "$bin/probix" | grep -c '=>' || true)
qt=$(ldd "$bin/probix" | grep -c 'libQt6' || true)
row "probix list --json, whole process" "130 ms" "$list ms" \
    "ip -j link $ip ms; starting true $nothing ms"
row "  its own work (the 100 ms wait out)" "30 ms" "$fast ms" ""
row "  shared libraries, of them Qt" "48, Qt Widgets/Gui/D-Bus" "$libraries, $qt Qt" ""

ratio=$(awk -v a="$doc64" -v b="$doc3" 'BEGIN { printf "%.1f", a / b }')
row "document construction, 64 adapters" "16.6 ms (2.3x)" "$doc64 ms (${ratio}x)" "linear: under 2x"

us() { awk -v ms="$1" 'BEGIN { printf "%.2f us", ms * 1000 }'; }
override=$(bench_ms driver_bench '^BM_PacketMediaQuery$')
environment=$(bench_ms driver_bench '^BM_PacketMediaQueryThroughTheEnvironment$')
refresh=$(bench_ms general_refresh_bench 'BM_GeneralStatusQueries/environment:1')
row "device request via PROBIX_PREFIX" "53 % spent finding source" "$(us "$environment")" \
    "$(us "$override") with the folder set in-process"
row "  lab refresh via PROBIX_PREFIX" "-" "$(us "$refresh")" "goal 5 us"

add4k=$(bench_ms registry_bench 'BM_AddValueToKeyOf/4000/')
add10k=$(bench_ms registry_bench 'BM_AddValueToKeyOf/10000/')
add40k=$(bench_ms registry_bench 'BM_AddValueToKeyOf/40000/')
row "adding a value to a key of 4,000 / 40,000" "0.9 s / 39 s" "$add4k ms / $add40k ms" \
    "10,000: $add10k ms (goal 10)"
{
    echo "REGEDIT4"
    echo
    echo "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bulk]"
    for i in $(seq 8000); do echo "\"Value$i\"=\"$i\""; done
} >"$work/bulk.reg"
"$bin/prefixctl" reg import "$work/bulk.reg" >/dev/null
bulk=$(median_ms 11 "$bin/probix" list --json)
row "probix list with 8,000 extra values" "5.6 s" "$bulk ms" "goal 150 ms"
"$bin/prefixctl" reg delete 'HKLM\SOFTWARE\Bulk' >/dev/null 2>&1 || true

# The window: from start until the window manager maps it, the 100 ms wait included.
start_desktop --tray
window=$(mapped_ms 5 "$title" "$bin/Probix4420")
empty=$(mapped_ms 5 "Empty Qt window" "$benches/empty_window")
row "window mapped after start (median of 5)" "226 ms" "$window ms" \
    "empty Qt window $empty ms (+ the 100 ms wait)"
