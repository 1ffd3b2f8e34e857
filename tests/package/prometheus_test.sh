#!/usr/bin/env bash
# probix export as a fleet's monitoring reads it: promtool passes its output, and Debian's node
# exporter, reading the export's folder with its textfile collector on a loopback port, serves
# the adapters' metrics without a scrape error. Lab faults show in the scraped values: a pulled
# cable as a link down, a failed register test as its failure count and verdict.
# Usage: prometheus_test.sh BINDIR
set -euo pipefail
bindir=$1
source "$(dirname "$0")/../lib.sh"
needs promtool prometheus-node-exporter python3
start_work
export PROBIX_TIME_SCALE=1000
probix=$bindir/probix prefixctl=$bindir/prefixctl
textfiles=$work/textfile
mkdir -p "$textfiles"

"$prefixctl" init --lab default
"$prefixctl" lab set 00:1D:9A:44:20:02 cable=unplugged >/dev/null
"$prefixctl" lab set 00:1D:9A:44:20:01 fault=register >/dev/null
status=0
"$probix" diag 0 --tests register,eeprom >/dev/null || status=$?
[ "$status" = 2 ] || fail "diag with a register fault exits $status, not 2"

"$probix" export --prometheus "$textfiles/probix.prom"
[ "$(stat -c %a "$textfiles/probix.prom")" = 644 ] || fail "the node exporter's account cannot read the file"
[ -z "$(find "$textfiles" -name '.*')" ] || fail "a temporary file was left beside the export"
# The same series either way (the lab's counters move between the two runs).
series() { sed 's/ [^ ]*$//' "$@"; }
"$probix" export --prometheus - | series | cmp - <(series "$textfiles/probix.prom") >/dev/null \
    || fail "standard output and the file hold different series"
promtool check metrics <"$textfiles/probix.prom" || fail "promtool check metrics"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$textfiles" >"$work/exporter.log" 2>&1 &
exporter=$!
pids+=("$exporter")
python3 - "$port" >"$work/metrics" <<'PY' || { cat "$work/exporter.log"; fail "no /metrics from the node exporter"; }
import sys, time, urllib.request
deadline = time.monotonic() + 20
while True:
    try:
        print(urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/metrics", timeout=5).read().decode())
        break
    except OSError:
        if time.monotonic() > deadline:
            raise
        time.sleep(0.02)  # the exporter is still starting
PY
value() { # METRIC LABELS -> the scraped value
    grep -F "$1{" "$work/metrics" | grep -F "$2" | awk '{print $2}'
}
[ "$(grep '^node_textfile_scrape_error' "$work/metrics" | awk '{print $2}')" = 0 ] \
    || fail "node_textfile_scrape_error is not 0"
[ "$(value probix_link_up 'mac="00:1d:9a:44:20:01"')" = 1 ] || fail "adapter 0's link is not up"
[ "$(value probix_link_up 'mac="00:1d:9a:44:20:02"')" = 0 ] || fail "the pulled cable does not show"
[ "$(value probix_link_speed_bytes_per_second 'mac="00:1d:9a:44:20:01"')" = 1.25e+08 ] \
    || fail "adapter 0's speed"
[ "$(value probix_diag_last_ok 'test="register"')" = 0 ] || fail "the failed register test shows ok"
[ "$(value probix_diag_last_ok 'test="eeprom"')" = 1 ] || fail "the eeprom test shows failed"
[ "$(value probix_diag_last_failures 'test="register"')" != 0 ] || fail "no register failure counted"
info=$(grep '^probix_adapter_info{' "$work/metrics" | grep -F 'mac="00:1d:9a:44:20:01"')
for label in 'index="0"' 'pci_address="0000:02:00.0"' 'supported="true"' 'driver_version="' \
    'driver="vnl4420"' 'model="VNL4420 PCI-E Gigabit Ethernet Controller"'; do
    [[ $info == *"$label"* ]] || fail "adapter 0's info lacks $label: $info"
done
grep -q '^probix_receive_packets_total{' "$work/metrics" || fail "no packet counters"
echo "the node exporter serves the adapters' metrics: link, speed, counters, diag results"
