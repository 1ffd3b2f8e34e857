# What the live-change test and its figures share, sourced after tests/lib.sh (fail, has,
# wait_for) inside a network and mount namespace of the caller's own: a veth pair pbxa/pbxb whose
# peer lives in a second namespace "peer", with IPv4 and IPv6 addresses and routes in two tables;
# the interface's addresses and routes as one file; the downs ip monitor saw; a set watched by
# ip monitor and a 10 ms ping from the peer.

py() { /usr/bin/python3 -c "$@"; }

# The interface's addresses and every route of every table, as ip gives them, in one file.
network_state() {
    { ip -j addr show dev pbxa | py 'import json,sys; print(json.dumps(json.load(sys.stdin)[0]["addr_info"], sort_keys=True))'
      ip -j route show table all | py 'import json,sys; print(json.dumps(sorted(json.load(sys.stdin), key=json.dumps), sort_keys=True))'
    } >"$1"
}

# Link messages that show pbxa without UP: the downs a change caused.
downs() { grep -E ': pbxa[@:]' "$1" | grep -cvE '(<|,)UP(,|>)' || true; }

# Starts ip monitoring the links into FILE, in monitor_pid: it listens once it shows a link of
# the test's making that comes and goes.
start_monitor() {
    : >"$1"
    # Its own output closed: a helper left behind must not hold the test runner's pipe open.
    ip -o monitor link >"$1" 2>/dev/null </dev/null &
    monitor_pid=$!
    mark_monitor "$1"
}
mark_monitor() {
    for _ in $(seq 50); do
        ip link add pbxm type veth peer name pbxn && ip link del pbxm
        # Gone from sysfs too before anything lists the interfaces.
        while [ -e /sys/class/net/pbxm ] || [ -e /sys/class/net/pbxn ]; do sleep 0.01; done
        grep -q pbxm "$1" && return 0
        sleep 0.1
    done
    fail "ip monitor never showed its mark"
}
stop_monitor() {
    mark_monitor "$1" # every message before the mark has been written
    kill "$monitor_pid"
    wait "$monitor_pid" 2>/dev/null || true
}

# Runs a set while ip monitors the links and the peer pings pbxa every 10 ms; says how many
# downs and lost pings it caused. Usage: watched_set LABEL SETTING...
watched_set() {
    local label=$1 ping_pid
    shift
    start_monitor "$work/monitor"
    ip netns exec peer ping -n -q -i 0.01 -c 150 10.77.0.1 >"$work/ping" 2>/dev/null </dev/null &
    ping_pid=$!
    "$probix" set pbxa "$@" || fail "$label: set failed"
    wait "$ping_pid" || true
    stop_monitor "$work/monitor"
    echo "$label: $(downs "$work/monitor") downs, $(sed -n 's/.* \([0-9.]*\)% packet loss.*/\1/p' "$work/ping")% pings lost"
}

# Makes the lab: sysfs and /run of the namespace's own (ip netns keeps its names there, and the
# interface locks stay the caller's), the pair, its addresses and routes, settled.
make_veth_lab() {
    mount -t sysfs sysfs /sys
    # A /run of the namespace's own: ip netns keeps its names there, and the interface locks
    # stay the test's.
    mount -t tmpfs tmpfs /run
    mkdir -p /run/netns
    ip netns add peer
    ip link add pbxa type veth peer name pbxb
    ip link set pbxb netns peer
    ip addr add 10.77.0.1/24 dev pbxa
    ip -6 addr add fd77::1/64 dev pbxa nodad
    ip link set pbxa up
    ip -n peer addr add 10.77.0.2/24 dev pbxb
    ip -n peer -6 addr add fd77::2/64 dev pbxb nodad
    ip -n peer link set pbxb up
    ip -n peer link set lo up
    ip route add 10.99.0.0/16 via 10.77.0.2
    ip -6 route add fd99::/48 via fd77::2
    ip route add default via 10.77.0.2 table 100
    wait_for ip netns exec peer ping -n -c 1 -W 1 10.77.0.1 || fail "the peer cannot reach pbxa"
    settled() { [ -z "$(ip -6 addr show dev pbxa tentative)" ]; }
    wait_for settled || fail "pbxa's link-local address never left its tentative state"
}
