#!/usr/bin/env bash
# Settings that last: a value set with probix on a veth is given back to the device when it
# appears again (its values reset as a reboot or replug resets them) by what the udev rule starts,
# and only what a user asked is given back: a value changed meanwhile with ethtool and never set
# with probix stays. An interface nothing was asked of (lo, the veth's peer, one that is no
# adapter) ends the unit's command with success and no output. udevadm test finds the rule wanting
# the unit for each interface, by its escaped name for one with a dash; the unit passes
# systemd-analyze verify. In network and mount namespaces of the test's own.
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
ip link add pbx-c type veth peer name pbxd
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
run_unit() { # INTERFACE: the unit's command for it
    local command=${exec_start//%I/$1}
    command=${command/\/usr\/bin\/probix/$bindir/probix}
    $command
}
run_unit pbxa || fail "the unit's command for pbxa"
[ "$(feature generic-receive-offload)" = on ] || fail "apply did not give rx-gro back"
[ "$(cat /sys/class/net/pbxa/mtu)" = 1400 ] || fail "apply did not give the MTU back"
[ "$(feature tx-nocache-copy)" = "$nocache" ] || fail "apply changed what probix never set"
# Nothing differs now: a second apply changes nothing and ends 0.
"$bindir/probix" apply >/dev/null || fail "apply of every adapter"
# What nothing was asked of: no fault, nothing said.
for interface in lo pbxb pbx-c no-such; do
    run_unit "$interface" >"$work/quiet" 2>&1 || fail "the unit's command failed for $interface: $(cat "$work/quiet")"
    [ ! -s "$work/quiet" ] || fail "the unit's command said something for $interface: $(cat "$work/quiet")"
done
if "$bindir/probix" apply no-such 2>/dev/null; then fail "apply of no adapter ended 0"; fi

if command -v udevadm >/dev/null; then
    mkdir "$work/rules"
    cp "$source_dir/packaging/udev/60-probix4420.rules" "$work/rules/"
    mount --bind "$work/rules" /etc/udev/rules.d
    # Ours alone: the distribution's own rules would rename the test's interfaces.
    mount --bind "$work/rules" /lib/udev/rules.d
    for pair in pbxa:'pbxa' pbx-c:'pbx\x2dc'; do
        udevadm test --action=add "/sys/class/net/${pair%%:*}" >"$work/udev.log" 2>&1 || true
        has -F "SYSTEMD_WANTS=probix-apply@${pair#*:}.service" "$work/udev.log" ||
            fail "udevadm test: the rule wants no unit for ${pair%%:*}: $(tail -20 "$work/udev.log")"
    done
fi
if command -v systemd-analyze >/dev/null; then
    mkdir "$work/units"
    sed "s|/usr/bin/probix|$bindir/probix|" "$source_dir/packaging/systemd/probix-apply@.service" \
        >"$work/units/probix-apply@.service"
    for unit in 'probix-apply@pbxa.service' 'probix-apply@pbx\x2dc.service'; do
        systemd-analyze verify --man=no "$work/units/$unit" >"$work/sd.log" 2>&1 ||
            fail "systemd-analyze: $(cat "$work/sd.log")"
    done
fi
echo "apply: the values set came back, nothing else changed"
