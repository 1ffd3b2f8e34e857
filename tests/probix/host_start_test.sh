#!/usr/bin/env bash
# A start on this machine's own adapters that finds what the last one found reads no PCI ID
# database and no module index, and forces nothing to disk; what changed is seen at the next
# start: a PCI ID database that names the adapter otherwise (a copy mounted over it), a new module
# index, a veth replaced by a tap of the same name, a setting changed with ethtool. In a mount
# namespace of the test's own; the veth and the tap in a network namespace of its own. This
# machine's interfaces are only read.
# Usage: host_start_test.sh BINDIR
set -eEuo pipefail
bindir=$(cd "$1" && pwd)
source "$(dirname "$0")/../lib.sh"
# A command that fails outside a check ends the test: say which, rather than end silently.
name_failed_lines
run_in_namespaces --mount-only strace ethtool python3 -- "$0" "$@"
start_work /tmp/probix-host-start.XXXXXX
export PROBIX_HARDWARE=linux PROBIX_TIME_SCALE=1000
probix=$bindir/probix
stamp() { stat -c '%i %Y' "$PROBIX_PREFIX/Windows/INF/host-drivers.stamp"; }

# Runs a start under strace; its files opened and fsyncs go to $work/trace.
traced_start() {
    strace -f -qq -e trace=openat,fsync,fdatasync -o "$work/trace" "$probix" list --json \
        >"$work/list" || fail "the start failed: $(cat "$work/list")"
}
read_databases() { grep -E 'pci\.ids|/modules\.[a-z.]*bin' "$work/trace" | grep -v ENOENT || true; }
forced() { grep -cE '^[0-9]+ +f(data)?sync\(' "$work/trace" || true; }

# This machine's own adapters, read only: a first start reads what the keys need, the next
# nothing more.
export PROBIX_PREFIX=$work/host
traced_start
if has PCI "$work/list" && [ -f /usr/share/misc/pci.ids ]; then
    read_databases | has 'pci\.ids' || fail "the first start did not read the PCI ID database"
fi
traced_start
[ -z "$(read_databases)" ] || fail "an unchanged start read a database: $(read_databases)"
[ "$(forced)" = 0 ] || fail "an unchanged start forced $(forced) writes to disk"
echo "unchanged start: no database read, nothing forced to disk"

# The first adapter with a model name from the PCI ID database, as the keys hold it.
pci=$(python3 -c '
import json, subprocess, sys
for adapter in json.load(sys.stdin):
    shown = json.loads(subprocess.run([sys.argv[1], "show", adapter["interface"], "--json"],
                                      capture_output=True, text=True).stdout)
    name = shown.get("driver", {}).get("description", "")
    if "PCI" in adapter["description"] and name:
        print(adapter["interface"] + "\t" + name)
        break' "$probix" <"$work/list")
if [ -n "$pci" ] && [ -f /usr/share/misc/pci.ids ]; then
    interface=${pci%%$'\t'*} model=${pci#*$'\t'}
    # The same database naming the adapter otherwise, mounted over the real one here only.
    MODEL="$model" python3 -c '
import os, sys
text = open("/usr/share/misc/pci.ids", encoding="utf-8", errors="surrogateescape").read()
sys.stdout.write(text.replace("  " + os.environ["MODEL"] + "\n", "  Probix renamed model\n", 1))' \
        >"$work/pci.ids"
    mount --bind "$work/pci.ids" /usr/share/misc/pci.ids
    "$probix" show "$interface" --json | has '"description": "Probix renamed model"' ||
        fail "a changed PCI ID database was not seen"
    umount /usr/share/misc/pci.ids
    "$probix" show "$interface" --json | has "\"description\": \"$model\"" ||
        fail "the PCI ID database put back was not seen"
    echo "PCI ID database changed: $model read anew"
else
    echo "no adapter named by the PCI ID database: that part not tried"
fi

# A new module index: the kernel's folder of modules made here only, on a tmpfs of the test's own
# (or, where this machine has no such folder, in an overlay of the folder that would hold it).
if [ -d /lib/modules ]; then
    mount -t tmpfs tmpfs /lib/modules
else
    lib=$(realpath /lib)
    mkdir -p "$work/upper" "$work/overlay-work"
    mount -t overlay overlay -o "lowerdir=$lib,upperdir=$work/upper,workdir=$work/overlay-work" "$lib"
fi
mkdir -p "/lib/modules/$(uname -r)"
"$probix" list >/dev/null
before=$(stamp)
: >"/lib/modules/$(uname -r)/modules.dep.bin"
traced_start
[ "$(stamp)" != "$before" ] || fail "a new module index was not seen"
traced_start
[ -z "$(read_databases)" ] || fail "the start after it read a database again"
echo "module index changed: seen once"

# In a network namespace: a veth replaced by a tap of the same name, and a setting changed.
export PROBIX_PREFIX=$work/veth PROBIX_HOST_VIRTUAL=1
unshare --net bash -c '
    set -euo pipefail
    mount -t sysfs sysfs /sys
    probix=$1 work=$2
    fail() { echo "FAIL: $*"; exit 1; }
    key_of() { "$probix" show pbxa --json | python3 -c "import json,sys; print(json.load(sys.stdin)[\"driver\"][\"inf_file\"])"; }
    param() { "$probix" params pbxa --json | python3 -c "import json,sys; print([p[\"value\"] for p in json.load(sys.stdin) if p[\"name\"]==\"$1\"][0])"; }
    stamped() { stat -c "%i %Y" "$PROBIX_PREFIX/Windows/INF/host-drivers.stamp"; }
    ip link add pbxa type veth peer name pbxb
    [ "$(key_of)" = veth.inf ] || fail "the veth is not described by veth.inf: $(key_of)"
    before=$(stamped)
    "$probix" list >/dev/null
    [ "$(stamped)" = "$before" ] || fail "an unchanged start with a listed veth wrote again"
    ip link set pbxa mtu 1400
    [ "$(param MTU)" = 1400 ] || fail "an MTU changed with ip was not seen"
    ethtool -K pbxa gro off
    [ "$(param rx-gro)" = 0 ] || fail "rx-gro is not off"
    ethtool -K pbxa gro on
    [ "$(param rx-gro)" = 1 ] || fail "a setting changed with ethtool was not seen"
    ip link del pbxa
    ip tuntap add pbxa mode tap
    [ "$(key_of)" = tun.inf ] || fail "the tap that replaced the veth is described by $(key_of)"
    echo "replaced interface and changed setting: seen at the next start"
' _ "$probix" "$work"
