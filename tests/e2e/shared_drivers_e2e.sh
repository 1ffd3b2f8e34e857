#!/usr/bin/env bash
# The command line beside the window, as a user with the tray running meets it: the window starts
# hidden in an XEmbed tray, and list, show, params, set, export and the completion run beside it
# and succeed; a watch started beside it goes on after the window ends, which leaves the drivers
# loaded for it; when the watch ends too, the drivers are unloaded.
# Usage: shared_drivers_e2e.sh BINDIR   (runs itself again under xvfb-run)
set -euo pipefail

bindir=$1
source "$(dirname "$0")/../lib.sh"
run_under_x openbox trayer -- "$0" "$@"
start_work
export PROBIX_TIME_SCALE=50
probix=$bindir/probix
loaded() { service_is "$diag_service" RUNNING; }
unloaded() { service_is "$packet_service" STOPPED && ! loaded; }

start_desktop --tray

"$bindir/Probix4420" /hw >"$work/app.log" 2>&1 & app=$!; pids+=($app)
wait_for loaded || fail "the window did not load its drivers"

"$probix" list >"$work/list" || fail "list beside the window: $(cat "$work/list")"
grep -q VNL4420 "$work/list" || fail "list shows no adapter"
"$probix" show 0 --json | grep '"speed_mbps": 1000' >/dev/null || fail "show beside the window"
"$probix" params 1 | grep NumRxDesc >/dev/null || fail "params beside the window"
"$probix" set 1 NumRxDesc=128 || fail "set beside the window"
"$probix" params 1 --json | grep '"128"' >/dev/null || fail "the value set is not read back"
"$probix" export --prometheus - | grep '^probix_adapter_info{' >/dev/null || fail "export beside the window"
"$probix" complete probix show '' | grep 00:1D:9A:44:20:01 >/dev/null || fail "no adapters completed"
loaded || fail "a command beside the window unloaded its drivers"

"$probix" show 0 --watch 1 >"$work/watch" 2>&1 & watch=$!; pids+=($watch)
wait_for grep -q "Packet Sent" "$work/watch" || fail "the watch printed nothing"
request_exit || fail "prefixctl post"
wait_for bash -c "! kill -0 $app" || fail "the request to end did not end the window"
loaded || fail "the window's end unloaded the drivers under the watch"
: >"$work/watch"
wait_for grep -q "Packet Sent" "$work/watch" || fail "the watch stopped with the window"
kill -INT "$watch"
wait "$watch" || fail "the watch did not end with 0"
wait_for unloaded || fail "the last program's end left the drivers loaded"
echo "list, show, params, set, export and completion beside the window; the watch outlives it"
