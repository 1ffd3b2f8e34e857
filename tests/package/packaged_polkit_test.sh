#!/usr/bin/env bash
# The package's polkit action as an administrator grants it: the policy out of the built .deb and
# the README's own rule for the netdev group, read by a real polkitd on a system bus of the
# test's own. The helper stands where the policy names it (/usr/libexec/probix4420, a folder of
# the test's own mount namespace), and pkexec runs it as the program does: a member of netdev
# changes a veth without a password, anyone else is refused and nothing changes. polkit reads a
# user's groups from the group database, so nobody is made a member of netdev there.
# Usage: packaged_polkit_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/tests/lib.sh"
source "$source_dir/tests/probix/polkit_lab.sh"
if [ -z "${PROBIX_NAMESPACE_INSIDE:-}" ]; then
    needs cpack dpkg-deb
    if missing=$(polkit_missing); then skip "$missing is not installed"; fi
fi
run_in_namespaces ethtool -- "$0" "$@"
start_work /tmp/probix-packaged-polkit.XXXXXX
chmod 755 "$work"
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /run

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
dpkg-deb -x "$work"/out/probix4420_*.deb "$work/files"
policy=$work/files/usr/share/polkit-1/actions/org.talvo.probix4420.policy
helper=$(sed -n 's|.*<annotate key="org.freedesktop.policykit.exec.path">\(.*\)</annotate>.*|\1|p' "$policy" | head -n 1)
[ "$helper" = /usr/libexec/probix4420/probix4420-change ] || fail "the policy names $helper"

# The helper where the policy says, in this namespace alone.
mount -t tmpfs -o mode=755 tmpfs /usr/libexec
mkdir -m 755 /usr/libexec/probix4420
install -m 755 "$work/files$helper" "$helper"

# The README's rule, word for word, and a netdev group for it to name.
sed -n '/^    polkit.addRule(function(action, subject) {$/,/^    });$/p' "$source_dir/README.md" |
    sed 's/^    //' >"$work/readme.rules"
grep -q 'subject.isInGroup("netdev")' "$work/readme.rules" || fail "the README has no netdev rule"
grep -v '^netdev:' /etc/group >"$work/group"
echo 'netdev:x:4242:nobody' >>"$work/group"
mount --bind "$work/group" /etc/group
id -nG daemon | grep -qw netdev && fail "daemon is in netdev"
start_polkit "$work" /nonexistent "$policy" "$work/readme.rules"

ip link add pbxa type veth peer name pbxb
ip link set pbxa up && ip link set pbxb up
gro() { offload pbxa generic-receive-offload; }
[ "$(gro)" = off ] || fail "the veth starts with rx-gro on"
as_user() { # USER COMMAND...
    local user=$1
    shift
    setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups "$@"
}

# Not in netdev: the package's own action answers (not pkexec's generic one), and says no.
if as_user daemon pkexec "$helper" pbxa rx-gro=1 >"$work/refused" 2>&1; then
    fail "a user outside netdev changed pbxa"
fi
has -i "not authorized" "$work/refused" || fail "refused otherwise: $(cat "$work/refused")"
[ "$(gro)" = off ] || fail "a refused change changed pbxa"
# In netdev: granted without a password.
as_user nobody pkexec "$helper" pbxa rx-gro=1 >"$work/granted" 2>&1 ||
    fail "a member of netdev was refused: $(cat "$work/granted"; cat "$work/polkitd.log")"
[ "$(gro)" = on ] || fail "the granted change did not take"
echo "the packaged policy and the README's rule: netdev granted, anyone else refused"
