#!/usr/bin/env bash
# probix set on a live interface, as an administrator meets it, in network namespaces of the
# test's own (a veth pair whose peer lives in a second namespace; nothing reaches this machine's
# interfaces): each kind of change is made with no down, no lost ping and every address and route
# kept; a set that changes nothing sends nothing; an interface taken down stays down; a value the
# kernel does not keep puts everything back; a set killed at each of its requests is finished or
# undone by the next start; two sets at once from two machine folders both keep their values; a
# bridge in view and the host's other odd facts are read right.
# Usage: host_live_change_test.sh BINDIR
set -eEuo pipefail
bindir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
probix=$bindir/probix prefixctl=$bindir/prefixctl
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# A command that fails outside a check ends the test: say which, rather than end silently.
name_failed_lines
# shellcheck source=veth_lab.sh
. "$here/veth_lab.sh"
export PROBIX_HARDWARE=linux PROBIX_HOST_VIRTUAL=1 PROBIX_TIME_SCALE=1000

param_value() { # NAME: the value params shows for pbxa
    "$probix" params pbxa --json | py "import json,sys; print([p['value'] for p in json.load(sys.stdin) if p['name']=='$1'][0])"
}

live_changes() {
    local before after
    network_state "$work/before"
    # A new address last: the neighbours are told at once, so that the peer's pings go on; a ping
    # already on its way to the old address when it changes may be lost (of 150, at most 2).
    for change in "rx-gro=1" "MTU=1400" "ReceiveChannels=2 TransmitChannels=2" \
        "NetworkAddress=020000000077"; do
        # shellcheck disable=SC2086
        result=$(watched_set "$change" $change)
        echo "$result"
        case $change:$result in
        *": 0 downs, 0% pings lost") ;;
        NetworkAddress*": 0 downs, 0.666667% pings lost" | NetworkAddress*": 0 downs, 1.33333% pings lost") ;;
        *) fail "$result" ;;
        esac
        network_state "$work/after"
        cmp -s "$work/before" "$work/after" || fail "$change: addresses or routes changed: $(diff "$work/before" "$work/after")"
    done
    [ "$(cat /sys/class/net/pbxa/mtu)" = 1400 ] || fail "MTU not in effect"
    ethtool -k pbxa | has '^generic-receive-offload: on' || fail "rx-gro not in effect"
    [ "$(cat /sys/class/net/pbxa/address)" = 02:00:00:00:00:77 ] || fail "address not in effect"

    # The values the device holds already: nothing is sent, not even one link message.
    start_monitor "$work/monitor"
    "$probix" set pbxa MTU=1400 rx-gro=1 || fail "a set of the values in effect failed"
    stop_monitor "$work/monitor"
    [ "$(grep -c ': pbxa[@:]' "$work/monitor")" = 0 ] || fail "a set of the values in effect sent something: $(cat "$work/monitor")"
    echo "values in effect: nothing sent"
}

admin_state_kept() {
    ip link set pbxa down
    "$probix" set pbxa MTU=1300 || fail "a set on a down interface failed"
    [ "$(cat /sys/class/net/pbxa/mtu)" = 1300 ] || fail "the MTU of a down interface is not set"
    ip -j link show pbxa | has '"UP"' && fail "a down interface came up"
    # Refused by the driver: the interface is left exactly as it was, down.
    "$prefixctl" reg add "$pbxa_key" MTU 70000
    if "$probix" set pbxa rx-gro=0 2>"$work/refused"; then fail "an MTU above the maximum was taken"; fi
    [ "$(wc -l <"$work/refused")" = 1 ] || fail "more than the error was printed: $(cat "$work/refused")"
    ethtool -k pbxa | has '^generic-receive-offload: on' || fail "a refused set left rx-gro changed"
    ip -j link show pbxa | has '"UP"' && fail "a refused set brought the interface up"
    echo "down stays down, refused leaves it as it was"
}

lingering_request() {
    ethtool -K pbxa tso off
    if "$probix" set pbxa tx-scatter-gather=0 tx-tcp-segmentation=1 2>"$work/refused"; then
        fail "a value the kernel did not keep was taken"
    fi
    grep -q "tx-tcp-segmentation=1 did not take" "$work/refused" || fail "not named: $(cat "$work/refused")"
    ethtool -k pbxa | has '^scatter-gather: on' || fail "scatter-gather was left off"
    ethtool -k pbxa | has 'requested on' && fail "a request was left behind: $(ethtool -k pbxa | grep requested)"
    [ "$(param_value tx-scatter-gather)" = 1 ] || fail "the key does not hold the device's value"
    ethtool -K pbxa tso on
    echo "a value the kernel did not keep: all put back, named"
}

# Kills a set at each of its requests, and at each of its fsyncs and renames (the key's, the
# intent's and the journal's), and checks what the next start makes of it: key = device, all old
# or all new.
killed_sets() {
    local trace=$work/trace before count
    network_state "$before_net"
    before=$(ethtool -k pbxa | grep -c ': on'; cat /sys/class/net/pbxa/mtu)
    # One whole run, traced, to count its requests.
    strace -f -qq -o "$trace" -e trace=ioctl,sendto,fsync,rename "$probix" set pbxa MTU=1280 rx-gro=0 ||
        fail "the traced set failed"
    "$probix" set pbxa MTU=1400 rx-gro=1 >/dev/null || fail "the set back failed"
    local kills=0
    for call in ioctl sendto fsync rename; do
        count=$(grep -c "^[0-9]* *$call(" "$trace" || true)
        for n in $(seq 1 "$count"); do
            # strace ends as its tracee does, and the shell would say so.
            (strace -f -qq -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$n" \
                "$probix" set pbxa MTU=1280 rx-gro=0 >/dev/null 2>&1 || true) 2>/dev/null
            "$probix" list >/dev/null || fail "the start after a kill at $call $n failed"
            local now
            now=$(ethtool -k pbxa | grep -c ': on'; cat /sys/class/net/pbxa/mtu)
            # Finished or undone, never half; up as it was; key = device.
            if [ "$now" != "$before" ]; then
                [ "$(cat /sys/class/net/pbxa/mtu)" = 1280 ] && ethtool -k pbxa | has '^generic-receive-offload: off' ||
                    fail "a kill at $call $n left a half change"
                "$probix" set pbxa MTU=1400 rx-gro=1 >/dev/null || fail "the set back failed"
            fi
            ip -j link show pbxa | has '"UP"' || fail "a kill at $call $n left pbxa down"
            [ "$(param_value MTU)" = "$(cat /sys/class/net/pbxa/mtu)" ] || fail "a kill at $call $n left the key unlike the device"
            [ "$(param_value rx-gro)" = "$(ethtool -k pbxa | has '^generic-receive-offload: on' && echo 1 || echo 0)" ] ||
                fail "a kill at $call $n left rx-gro in the key unlike the device"
            [ -z "$(ls "$PROBIX_PREFIX/Run/changes/"*.journal /run/probix4420/changes/*.journal 2>/dev/null)" ] || fail "a journal was left after a kill at $call $n"
            network_state "$work/after"
            cmp -s "$before_net" "$work/after" || fail "a kill at $call $n lost addresses or routes"
            kills=$((kills + 1))
        done
    done
    echo "killed at each of $kills requests, fsyncs and renames: each finished or undone by the next start"
}

# A change held by another program for longer than a set waits: the set refuses, naming it.
held_lock_refuses() {
    local file holder
    file="/run/probix4420/net$(stat -L -c %i /proc/self/ns/net)-if$(cat /sys/class/net/pbxa/ifindex).lock"
    # The lock stays with flock itself (-o), so that ending it ends the hold.
    flock -o "$file" sleep 10 >/dev/null 2>&1 </dev/null &
    holder=$!
    wait_for test -e "$file" || fail "no lock file"
    if "$probix" set pbxa MTU=1350 2>"$work/busy"; then fail "a set went on beside another change"; fi
    pkill -P "$holder" sleep || true
    wait "$holder" 2>/dev/null || true
    grep -q "pbxa: the interface is being changed by another process; nothing changed" "$work/busy" ||
        fail "the refusal does not say why: $(cat "$work/busy")"
    [ "$(cat /sys/class/net/pbxa/mtu)" != 1350 ] || fail "the refused set changed the MTU"
    echo "a change held elsewhere: the set waits, then refuses"
}

two_folders_at_once() {
    local lost=0
    for round in 1 2 3 4 5; do
        local mtu=$((1300 + round)) gro=$((round % 2))
        PROBIX_PREFIX=$work/other "$probix" set pbxa "MTU=$mtu" >"$work/one" 2>&1 &
        local first=$!
        "$probix" set pbxa "rx-gro=$gro" >"$work/two" 2>&1 || fail "the second set failed: $(cat "$work/two")"
        wait "$first" || fail "the first set failed: $(cat "$work/one")"
        [ "$(cat /sys/class/net/pbxa/mtu)" = "$mtu" ] || lost=$((lost + 1))
        local want=off
        [ "$gro" = 1 ] && want=on
        ethtool -k pbxa | has "^generic-receive-offload: $want" || lost=$((lost + 1))
    done
    [ "$lost" = 0 ] || fail "$lost values that a set reported were lost"
    echo "two folders at once: 5 pairs, no value lost"
}

# A set from one machine folder killed at each of its requests: a start from another folder puts
# the interface back whole (the journal is the machine's), and the first folder's next start then
# changes nothing.
killed_in_another_folder() {
    local trace=$work/trace-other count state after
    state() { cat /sys/class/net/pbxa/mtu; ethtool -k pbxa | grep '^generic-receive-offload'; }
    PROBIX_PREFIX=$work/other strace -f -qq -o "$trace" -e trace=sendto \
        "$probix" set pbxa MTU=1280 rx-gro=0 >/dev/null || fail "the traced set from the other folder"
    "$probix" set pbxa MTU=1400 rx-gro=1 >/dev/null || fail "the set back failed"
    count=$(grep -c "^[0-9]* *sendto(" "$trace" || true)
    for n in $(seq 1 "$count"); do
        (PROBIX_PREFIX=$work/other strace -f -qq -o /dev/null -e trace=sendto \
            -e inject=sendto:signal=KILL:when="$n" "$probix" set pbxa MTU=1280 rx-gro=0 \
            >/dev/null 2>&1 || true) 2>/dev/null
        "$probix" list >/dev/null || fail "this folder's start after a kill at sendto $n"
        after=$(state)
        [ -z "$(ls /run/probix4420/changes/*.journal 2>/dev/null)" ] ||
            fail "this folder's start left the other folder's journal after a kill at sendto $n"
        ip -j link show pbxa | has '"UP"' || fail "a kill at sendto $n left pbxa down"
        [ "$(param_value MTU)" = "$(cat /sys/class/net/pbxa/mtu)" ] ||
            fail "a kill at sendto $n left this folder's key unlike the device"
        PROBIX_PREFIX=$work/other "$probix" list >/dev/null || fail "the other folder's start"
        [ "$(state)" = "$after" ] || fail "the other folder's start undid what stood after a kill at sendto $n"
        "$probix" set pbxa MTU=1400 rx-gro=1 >/dev/null || fail "the set back failed"
    done
    echo "killed from another folder at each of $count requests: put back by this one, undone by none"
}

odd_facts() {
    ip link add pbxbr type bridge
    "$probix" list >"$work/list" || fail "a bridge in view fails the list"
    grep -q pbxbr "$work/list" || fail "the bridge is not listed"
    ip addr add 10.9.0.11/24 dev pbxa label pbxa:1
    "$probix" show pbxa --json | has '"10.9.0.11"' || fail "an address with a label is missing"
    ip link add pbxt type ifb
    "$probix" params pbxt --json | has '"MTU"' || fail "an ifb has no MTU property"
    ip tuntap add pbxtap mode tap
    "$probix" params pbxtap >"$work/tap" || fail "params of a tap"
    grep -q unreadable "$work/tap" && fail "a tap's values are unreadable: $(cat "$work/tap")"
    # Two interfaces with one MAC: the MAC names neither, each shows its own address.
    ip link add pbxc type veth peer name pbxd
    ip link set pbxc address "$(cat /sys/class/net/pbxa/address)"
    if "$probix" show "$(cat /sys/class/net/pbxa/address)" 2>"$work/twins"; then fail "an ambiguous MAC was taken"; fi
    grep -q "more than one adapter" "$work/twins" || fail "the ambiguity is not said: $(cat "$work/twins")"
    "$probix" show pbxc | has "10.77.0.1" && fail "pbxc shows pbxa's address"
    # A name that is not UTF-8 is repaired in JSON and in the metrics, never fatal.
    ip link add "$(printf 'p\377x')" type veth peer name pbxq
    "$probix" list --json >"$work/list.json" || fail "a name that is not UTF-8 fails list --json"
    py 'import json,sys; json.load(open(sys.argv[1]))' "$work/list.json" || fail "list --json is no JSON"
    "$probix" export --prometheus "$work/metrics.prom" || fail "a name that is not UTF-8 fails the export"
    if command -v promtool >/dev/null; then
        promtool check metrics <"$work/metrics.prom" || fail "promtool refuses the metrics"
    fi
    ip link del pbxq
    ip link del pbxc; ip link del pbxt; ip link del pbxtap; ip link del pbxbr
    ip addr del 10.9.0.11/24 dev pbxa
    echo "bridge, label, ifb, tap, twins and a name that is not UTF-8 read right"
}

# A watch follows its interface through a rename and ends, naming it, when it is deleted.
watch_follows() {
    ip link add pbxw type veth peer name pbxx
    ip link set pbxw up && ip link set pbxx up
    # Appended to, so that the file can be emptied under the writer.
    PROBIX_TIME_SCALE=10 "$probix" show pbxw --watch 0.1 >>"$work/watch" 2>"$work/watch.err" &
    local watcher=$!
    wait_for grep -q "Packet Received" "$work/watch" || fail "the watch printed nothing"
    ip link set pbxw name pbxv
    : >"$work/watch"
    printed_again() { [ "$(grep -c "Packet Received" "$work/watch")" -ge 2 ]; }
    wait_for printed_again || fail "the watch stopped at a rename"
    grep "Packet Received" "$work/watch" | tail -1 | has -v Unknown || fail "a renamed interface reads Unknown"
    ip link del pbxv
    local ended=0
    wait "$watcher" || ended=$?
    [ "$ended" = 1 ] || fail "the watch of a deleted interface ended $ended"
    grep -q "the interface pbxw is gone" "$work/watch.err" || fail "not said: $(cat "$work/watch.err")"
    echo "a watch follows a rename and ends when its interface goes"
}

in_namespace() {
    work=$1
    make_veth_lab
    export PROBIX_PREFIX=$work/host
    "$probix" list >/dev/null
    # The driver key whose NetCfgInstanceId names pbxa, as prefixctl names keys.
    pbxa_key=$(py 'import sys
key = None
for line in open(sys.argv[1], encoding="latin-1"):
    if line.startswith("["):
        key = line.strip()[1:-1].replace("HKEY_LOCAL_MACHINE", "HKLM", 1)
    elif line.strip() == "\"NetCfgInstanceId\"=\"{pbxa}\"":
        print(key)' "$PROBIX_PREFIX/Registry/HKLM.reg")
    [ -n "$pbxa_key" ] || fail "pbxa has no driver key"
    before_net=$work/before-kill
    live_changes
    lingering_request
    killed_sets
    held_lock_refuses
    two_folders_at_once
    killed_in_another_folder
    odd_facts
    watch_follows
    admin_state_kept
}

if [ "${2:-}" = --inside ]; then
    # What runs in the background ends with the test, whichever way it ends.
    trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
    in_namespace "$3"
    exit 0
fi
needs_root "network namespaces of the test's own need root"
needs ethtool ping strace
start_work
unshare --net --mount --propagation private "$0" "$1" --inside "$work"
