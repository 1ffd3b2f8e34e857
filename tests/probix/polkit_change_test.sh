#!/usr/bin/env bash
# A change by a user without CAP_NET_ADMIN goes through polkit: probix set, run as nobody on a
# veth, asks pkexec to run the privileged helper, which changes the device; the user's machine
# folder keeps the key. The test helper answers through its own action the same way. The real polkit daemon answers on a system bus of the test's own, in
# namespaces of the test's own (network, mount: /run, the actions and the rules are the test's),
# with rules that grant pbxa's changes to nobody and refuse pbxc's. Refused: the message names
# polkit and nothing changes, neither the device nor the key. The helper refuses what is no
# interface or property setting before anything else.
# Usage: polkit_change_test.sh BINDIR
set -euo pipefail
bindir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/tests/lib.sh"
source "$(dirname "$0")/polkit_lab.sh"
if [ -z "${PROBIX_NAMESPACE_INSIDE:-}" ] && missing=$(polkit_missing); then
    skip "$missing is not installed"
fi
run_in_namespaces ethtool -- "$0" "$@"
start_work /tmp/probix-polkit.XXXXXX
chmod 755 "$work"

mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /run

# The programs where nobody may run them; the policy names the helper there.
programs=$work/bin
mkdir "$programs"
cp "$bindir/probix" "$bindir/probix4420-change" "$bindir/probix4420-test" "$programs/"
chmod 755 "$programs" "$programs"/*
start_polkit "$work" "$programs"

for pair in pbxa:pbxb pbxc:pbxd; do
    ip link add "${pair%:*}" type veth peer name "${pair#*:}"
    ip link set "${pair%:*}" up
    ip link set "${pair#*:}" up
done
gro() { offload "$1" generic-receive-offload; }
[ "$(gro pbxa)" = off ] && [ "$(gro pbxc)" = off ] || fail "the veths start with rx-gro on"

# A user's own machine folder, as the user.
user_folder=$work/nobody
mkdir "$user_folder" && chown nobody "$user_folder"
as_nobody() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env PROBIX_PREFIX="$user_folder" PROBIX_HOST_VIRTUAL=1 HOME="$user_folder" "$@"
}

# Granted: the helper changes the device; the key is the user's and says what is in effect.
as_nobody "$programs/probix" --host set pbxa rx-gro=1 >"$work/granted" 2>&1 ||
    fail "granted change: $(cat "$work/granted"; cat "$work/polkitd.log")"
[ "$(gro pbxa)" = on ] || fail "pbxa's rx-gro still off after a granted change"
as_nobody "$programs/probix" --host params pbxa --json |
    python3 -c 'import json,sys; d={p["name"]: p["value"] for p in json.load(sys.stdin)}; assert d["rx-gro"] == "1", d' ||
    fail "the key does not hold the value in effect"
[ -z "$(find "$user_folder" ! -user nobody)" ] || fail "the user's folder holds root's files"

# Kept for the machine: a reset as a reboot makes, then what the boot runs, gives it back.
grep -qx 'pbxa rx-gro=1' /var/lib/probix4420/settings ||
    fail "the machine keeps no setting: $(cat /var/lib/probix4420/settings 2>&1)"
[ "$(stat -c %a /var/lib/probix4420/settings)" = 644 ] || fail "the machine's settings are not readable by all"
ethtool -K pbxa gro off
unit=$source_dir/packaging/systemd/probix-apply@.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
exec_start=${exec_start//%I/pbxa}
env -i PATH="$PATH" PROBIX_HOST_VIRTUAL=1 \
    $(sed -n 's/^Environment=//p' "$unit") ${exec_start/\/usr\/bin\/probix/$programs/probix} ||
    fail "the unit's command failed"
[ "$(gro pbxa)" = on ] || fail "the boot's apply did not give back what the user set through polkit"

# Refused: said, and nothing changed.
if as_nobody "$programs/probix" --host set pbxc rx-gro=1 >"$work/refused" 2>&1; then
    fail "a refused change ended 0"
fi
has "polkit did not grant org.talvo.probix4420.change-adapter" "$work/refused" ||
    fail "the refusal does not name polkit: $(cat "$work/refused")"
[ "$(gro pbxc)" = off ] || fail "a refused change changed pbxc"
as_nobody "$programs/probix" --host params pbxc --json |
    python3 -c 'import json,sys; d={p["name"]: p["value"] for p in json.load(sys.stdin)}; assert d["rx-gro"] == "0", d' ||
    fail "a refused change left its value in the key"

# The helper itself, as root: what is no interface or setting is refused before anything.
for args in "" "pbxa" "../x rx-gro=0" "-v rx-gro=0" "pbxa /etc/passwd" "pbxa rx-gro=0 rx-gro=1" \
    "pbxa a;b=1" "pbxa no-such-property=1"; do
    # shellcheck disable=SC2086
    if "$programs/probix4420-change" $args >"$work/helper" 2>&1; then
        fail "the helper took: $args"
    fi
done
# A number past the property's limits, or past what the kernel's field holds, is refused by name.
mtu=$(ip -j link show pbxa | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["mtu"])')
for setting in MTU=99999999999999999999999 MTU=4294976296 MTU=18446744073709551617 MTU=67; do
    if "$programs/probix4420-change" pbxa "$setting" >"$work/helper" 2>&1; then
        fail "the helper took $setting"
    fi
    has "${setting%%=*}: ${setting#*=} is out of range" "$work/helper" ||
        fail "the helper's refusal of $setting does not name it: $(cat "$work/helper")"
done
[ "$(ip -j link show pbxa | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["mtu"])')" = "$mtu" ] ||
    fail "a refused MTU changed pbxa"
[ "$(gro pbxa)" = on ] || fail "a refused helper call changed pbxa"
# The test helper through its own action, as a window asks it: granted for pbxa it runs as root
# and answers (a veth's driver has no self-test to run), refused for pbxc by polkit.
if as_nobody pkexec "$programs/probix4420-test" self-test pbxa >"$work/tests-granted" 2>&1; then
    fail "a veth ran self-tests"
fi
has "the driver of pbxa offers no self-test" "$work/tests-granted" ||
    fail "the granted test helper did not answer: $(cat "$work/tests-granted")"
code=0
as_nobody pkexec "$programs/probix4420-test" self-test pbxc >"$work/tests-refused" 2>&1 || code=$?
[ "$code" = 127 ] || fail "polkit did not refuse the test helper for pbxc ($code): $(cat "$work/tests-refused")"
for args in "" "format pbxa" "self-test ../x" "identify pbxa 0" "cable pbxa extra"; do
    # shellcheck disable=SC2086
    code=0
    "$programs/probix4420-test" $args >"$work/helper" 2>&1 || code=$?
    [ "$code" = 2 ] || fail "the test helper took: $args"
done
echo "refused as: $(cat "$work/refused")"
echo "polkit: granted through the helper, refused with nothing changed"
