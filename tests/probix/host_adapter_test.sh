#!/usr/bin/env bash
# probix on real adapters. On this machine's first PCI interface, read only: show names its kernel
# driver, and params offers what ethtool reports as changeable and nothing it reports as fixed.
# As root, on a veth pair in a network namespace of the test's own (nothing reaches this
# machine's interfaces): an index, the interface name and the MAC name the same adapter; set
# changes MTU, address and an offload; a value the device refuses changes nothing; a refresh keeps
# a value not yet applied; without CAP_NET_ADMIN set names the right and changes nothing.
# Usage: host_adapter_test.sh BINDIR
set -euo pipefail
bindir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib.sh"
python=/usr/bin/python3
probix=$bindir/probix prefixctl=$bindir/prefixctl
export PROBIX_HARDWARE=linux
needs ethtool

json_field() { # JSON_FILE PYTHON_EXPRESSION_OF_d
    "$python" -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"
}

in_namespace() {
    local work=$1
    mount -t sysfs sysfs /sys
    ip link add pbxa type veth peer name pbxb
    ip link set pbxa up && ip link set pbxb up
    export PROBIX_HOST_VIRTUAL=1 PROBIX_PREFIX=$work/host
    local mac index
    mac=$(cat /sys/class/net/pbxa/address)
    "$probix" list --json >"$work/list.json"
    index=$(json_field "$work/list.json" "[a['index'] for a in d if 'pbxa' in a['description']][0]")
    # Counters may move between two runs; the rest must agree.
    for name in pbxa "${mac^^}" "$index"; do
        "$probix" show "$name" | grep -v -e Packet -e Error >"$work/show-$name.txt" ||
            fail "probix show $name"
    done
    cmp -s "$work/show-pbxa.txt" "$work/show-${mac^^}.txt" || fail "by MAC differs from by name"
    cmp -s "$work/show-pbxa.txt" "$work/show-$index.txt" || fail "by index differs from by name"
    grep -q "INF File: *veth.inf" "$work/show-pbxa.txt" || fail "show names no veth driver"

    "$probix" params pbxa --json >"$work/params.json"
    "$python" "$here/host_params_check.py" "$work/params.json" pbxa || fail "veth's list"
    for name in MTU NetworkAddress ReceiveChannels TransmitChannels; do
        json_field "$work/params.json" "'$name' in [p['name'] for p in d]" | grep True >/dev/null ||
            fail "veth offers no $name"
    done

    # Changed, and read back with the system's own tools.
    local gro flip
    gro=$(json_field "$work/params.json" "[p['value'] for p in d if p['name']=='rx-gro'][0]")
    flip=$((1 - gro))
    "$probix" set pbxa MTU=9000 NetworkAddress=020000000042 "rx-gro=$flip" ||
        fail "set on a veth"
    ip -j link show pbxa >"$work/link.json"
    [ "$(json_field "$work/link.json" "d[0]['mtu']")" = 9000 ] || fail "MTU not changed"
    [ "$(json_field "$work/link.json" "d[0]['address']")" = 02:00:00:00:00:42 ] ||
        fail "address not changed"
    local want=off
    [ "$flip" = 1 ] && want=on
    ethtool -k pbxa | grep "^generic-receive-offload: $want" >/dev/null || fail "rx-gro is not $want"

    # An MTU above the maximum put straight into the key: refused, nothing changed.
    local key='HKLM\SYSTEM\CurrentControlSet\Control\Class\{4d36e972-e325-11ce-bfc1-08002be10318}\0000'
    "$prefixctl" reg export "$key" >"$work/key.reg"
    grep -q '"NetCfgInstanceId"="{pbxa}"' "$work/key.reg" || fail "pbxa's driver key is not 0000"
    "$prefixctl" reg add "$key" MTU 70000
    if "$probix" set pbxa "rx-gro=$gro" 2>"$work/refused.txt"; then
        fail "an MTU above the maximum was taken"
    fi
    grep -q "MTU: 70000 is out of range" "$work/refused.txt" ||
        fail "the refusal does not name the value: $(cat "$work/refused.txt")"
    ip -j link show pbxa >"$work/link.json"
    [ "$(json_field "$work/link.json" "d[0]['mtu']")" = 9000 ] || fail "the MTU moved"
    ethtool -k pbxa | grep "^generic-receive-offload: $want" >/dev/null || fail "rx-gro was left changed"
    "$probix" params pbxa --json >"$work/params.json"
    [ "$(json_field "$work/params.json" "[p['value'] for p in d if p['name']=='MTU'][0]")" = 9000 ] ||
        fail "the key does not hold the device's MTU after the refusal"

    # A value set and not yet applied survives the refresh of the next start.
    "$prefixctl" reg add "$key" MTU 1280
    "$probix" list >/dev/null
    "$probix" params pbxa --json >"$work/params.json"
    [ "$(json_field "$work/params.json" "[p['value'] for p in d if p['name']=='MTU'][0]")" = 1280 ] ||
        fail "a refresh overwrote a value not yet applied"

    # Without CAP_NET_ADMIN: the right is named and nothing changes.
    mkdir "$work/user" && chown nobody "$work/user"
    # Run from a copy that nobody can reach: the checkout may lie under a private folder (/root).
    cp "$probix" "$work/user/probix" && chmod 755 "$work/user/probix"
    if setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --bounding-set=-all \
        env PROBIX_PREFIX="$work/user/host" "$work/user/probix" set pbxa MTU=1400 2>"$work/denied.txt"; then
        fail "set without the right succeeded"
    fi
    grep -q CAP_NET_ADMIN "$work/denied.txt" || fail "the right is not named: $(cat "$work/denied.txt")"
    ip -j link show pbxa >"$work/link.json"
    [ "$(json_field "$work/link.json" "d[0]['mtu']")" = 9000 ] || fail "the MTU moved without the right"

    # Names that differ only in a byte that is not UTF-8 stay two names in JSON, and each escaped
    # name, given back, finds its own interface.
    ip link add $'m\xfez' type veth peer name $'m\xffz'
    "$probix" list --json >"$work/list.json"
    json_field "$work/list.json" "sorted(a['interface'] for a in d if a['interface'].startswith('m'))" |
        grep -qF "['m\\\\xfez', 'm\\\\xffz']" || fail "the names are not escaped apart: $(cat "$work/list.json")"
    for escaped in 'm\xfez' 'm\xffz'; do
        "$probix" show "$escaped" --json >"$work/show.json" || fail "probix show $escaped"
        [ "$(json_field "$work/show.json" "d['interface']")" = "$escaped" ] ||
            fail "probix show $escaped showed another interface"
    done
    echo "veth: named three ways, changed, refused, kept and denied as it should"

    # The hardware tests of a veth, by the real kernel: the link row runs and passes, every other
    # row names the driver, and the run keeps the addresses and routes.
    ip addr add 192.0.2.1/24 dev pbxa && ip -6 addr add 2001:db8::1/64 dev pbxa nodad
    ip route add 198.51.100.0/24 via 192.0.2.2 dev pbxa
    ip route add 203.0.113.0/24 dev pbxa table 100
    local before
    before=$(ip -j addr show dev pbxa; ip -j route show table all)
    "$probix" diag pbxa --offline --json >"$work/diag.json" || fail "probix diag on a veth"
    [ "$(json_field "$work/diag.json" "[(t['name'], t['offered'], t['pass'], t['fail']) for t in d['tests']]")" = \
        "[('register', False, 0, 0), ('eeprom', False, 0, 0), ('loopback', False, 0, 0), ('link', True, 1, 0)]" ] ||
        fail "veth's rows: $(cat "$work/diag.json")"
    json_field "$work/diag.json" "d['tests'][1]['why']" | grep -qx "the veth driver offers no EEPROM test" ||
        fail "a greyed row does not name the driver"
    [ "$before" = "$(ip -j addr show dev pbxa; ip -j route show table all)" ] ||
        fail "a test run changed pbxa's addresses or routes"
    "$probix" show pbxa --stats --json >"$work/stats.json" || fail "probix show --stats"
    json_field "$work/stats.json" "'peer_ifindex' in d['statistics']['driver'] and 'rx_crc_errors' in d['statistics']['standard']" |
        grep -qx True || fail "the statistics are not veth's own: $(cat "$work/stats.json")"
    if "$probix" diag pbxa --cable 2>"$work/cable.txt"; then fail "a cable test on a veth"; fi
    grep -q "no PHY" "$work/cable.txt" || fail "the cable refusal: $(cat "$work/cable.txt")"
    if "$probix" identify pbxa 1 2>"$work/identify.txt"; then fail "a veth blinked"; fi
    grep -q "virtual interface" "$work/identify.txt" || fail "the blink refusal: $(cat "$work/identify.txt")"
    echo "veth: the link test passes, the rest names the driver, the configuration is kept"
}

if [ "${2:-}" = --inside ]; then
    in_namespace "$3"
    exit 0
fi

start_work
chmod 755 "$work"

# This machine's adapter, read only.
interface=
for device in /sys/class/net/*; do
    if [ -e "$device/device" ] && readlink -f "$device/device" | grep /pci >/dev/null; then
        interface=$(basename "$device")
        break
    fi
done
if [ -n "$interface" ]; then
    driver=$(ethtool -i "$interface" | sed -n 's/^driver: //p')
    PROBIX_PREFIX=$work/readonly "$probix" show "$interface" >"$work/show.txt"
    grep -q "INF File: *$driver.inf" "$work/show.txt" || fail "show $interface names no $driver"
    PROBIX_PREFIX=$work/readonly "$probix" params "$interface" --json >"$work/params.json"
    "$python" "$here/host_params_check.py" "$work/params.json" "$interface" ||
        fail "$interface's list is not ethtool's"
else
    echo "no PCI interface here: the read-only part is passed over"
fi

needs_root "a network namespace of the test's own needs root"
unshare --net --mount --propagation private "$0" "$1" --inside "$work"
