#!/usr/bin/env bash
# Settings that last: a value set with probix on a veth is given back to the device when it
# appears again (its values reset as a reboot or replug resets them) by what the udev rule starts,
# and only what a user asked is given back: a value changed meanwhile with ethtool and never set
# with probix stays. udevadm test finds the rule wanting the unit for the interface; the unit
# passes systemd-analyze verify. In network and mount namespaces of the test's own.
# Usage: apply_test.sh BINDIR
set -euo pipefail
bindir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/tests/lib.sh"
run_in_namespaces ethtool -- "$0" "$@"
start_work /tmp/probix-apply.XXXXXX
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /run
export PROBIX_PREFIX=$work/machine PROBIX_HOST_VIRTUAL=1 PROBIX_HARDWARE=linux
ip link add pbxa type veth peer name pbxb
ip link set pbxa up && ip link set pbxb up
feature() { offload pbxa "$1"; }

"$bindir/probix" set pbxa rx-gro=1 MTU=1400 || fail "set"
[ "$(feature generic-receive-offload)" = on ] || fail "set did not take"
# An administrator's own change, never made with probix.
ethtool -K pbxa tx-nocache-copy on 2>/dev/null || true
nocache=$(feature tx-nocache-copy)
"$bindir/probix" list >/dev/null # a start: the key records the device as it is
# The device comes back with its defaults, as after a reboot.
ethtool -K pbxa gro off
ip link set pbxa mtu 1500
[ "$(feature generic-receive-offload)" = off ] || fail "the reset did not take"

# What the unit runs, with the interface as udev names it.
exec_start=$(sed -n 's/^ExecStart=//p' "$source_dir/packaging/systemd/probix-apply@.service")
command=${exec_start//%i/pbxa}
command=${command/\/usr\/bin\/probix/$bindir/probix}
$command || fail "$command"
[ "$(feature generic-receive-offload)" = on ] || fail "apply did not give rx-gro back"
[ "$(cat /sys/class/net/pbxa/mtu)" = 1400 ] || fail "apply did not give the MTU back"
[ "$(feature tx-nocache-copy)" = "$nocache" ] || fail "apply changed what probix never set"
# Nothing differs now: a second apply changes nothing and ends 0.
"$bindir/probix" apply >/dev/null || fail "apply of every adapter"

if command -v udevadm >/dev/null; then
    mkdir "$work/rules"
    cp "$source_dir/packaging/udev/60-probix4420.rules" "$work/rules/"
    mount --bind "$work/rules" /etc/udev/rules.d
    udevadm test --action=add /sys/class/net/pbxa >"$work/udev.log" 2>&1 || true
    has 'SYSTEMD_WANTS=probix-apply@pbxa.service' "$work/udev.log" ||
        fail "udevadm test: the rule wants no unit: $(tail -20 "$work/udev.log")"
fi
if command -v systemd-analyze >/dev/null; then
    mkdir "$work/units"
    sed "s|/usr/bin/probix|$bindir/probix|" "$source_dir/packaging/systemd/probix-apply@.service" \
        >"$work/units/probix-apply@.service"
    systemd-analyze verify --man=no "$work/units/probix-apply@pbxa.service" >"$work/sd.log" 2>&1 ||
        fail "systemd-analyze: $(cat "$work/sd.log")"
fi
echo "apply: the values set came back, nothing else changed"
