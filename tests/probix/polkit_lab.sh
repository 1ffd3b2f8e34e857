# What the tests of changes through polkit share, sourced inside network and mount namespaces of
# their own after tests/lib.sh (fail, wait_for, pids): polkit's own daemon on a system bus of the test's own,
# with the program's action (naming the helper in PROGRAMS) and rules that grant nobody the
# changes of pbxa and refuse every other. Usage: start_polkit WORK PROGRAMS [POLICY RULES], where
# POLICY and RULES, when given, are the files to use instead; it adds the bus and polkitd to pids.
start_polkit() {
    local work=$1 programs=$2 policy=${3:-} rules=${4:-} source_dir
    source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    mkdir -p /run/dbus "$work/actions" "$work/rules"
    if [ -n "$policy" ]; then
        cp "$policy" "$work/actions/org.talvo.probix4420.policy"
    else
        sed -e "s|@PROBIX_CHANGE_HELPER@|$programs/probix4420-change|" \
            -e "s|@PROBIX_TEST_HELPER@|$programs/probix4420-test|" \
            "$source_dir/packaging/polkit/org.talvo.probix4420.policy.in" \
            >"$work/actions/org.talvo.probix4420.policy"
    fi
    if [ -n "$rules" ]; then
        cp "$rules" "$work/rules/50-probix-test.rules"
    else
        cat >"$work/rules/50-probix-test.rules" <<'RULES'
polkit.addRule(function(action, subject) {
    if ((action.id != "org.talvo.probix4420.change-adapter" &&
         action.id != "org.talvo.probix4420.run-tests") || subject.user != "nobody")
        return polkit.Result.NOT_HANDLED;
    return / pbxa( |$)/.test(action.lookup("command_line")) ? polkit.Result.YES
                                                             : polkit.Result.NO;
});
RULES
    fi
    chmod -R a+rX "$work/actions" "$work/rules"
    # The helper, run by pkexec with the environment cleared, keeps the machine's settings where
    # the machine keeps them: in this namespace, a /var/lib of the test's own.
    local machine_id=
    [ -f /var/lib/dbus/machine-id ] && machine_id=$(cat /var/lib/dbus/machine-id)
    mount -t tmpfs -o mode=755 tmpfs /var/lib
    mkdir -p /var/lib/dbus /var/lib/polkit-1
    [ -z "$machine_id" ] || echo "$machine_id" >/var/lib/dbus/machine-id
    mount --bind "$work/actions" /usr/share/polkit-1/actions
    mount --bind "$work/rules" /etc/polkit-1/rules.d
    dbus-daemon --system --nofork --nopidfile >/dev/null 2>&1 </dev/null &
    pids+=($!)
    wait_for test -S /run/dbus/system_bus_socket || fail "the system bus did not start"
    # The bus starts polkitd as its own account (D-Bus activation) when it is first asked.
    for _ in $(seq 100); do
        dbus-send --system --print-reply --dest=org.freedesktop.PolicyKit1 \
            /org/freedesktop/PolicyKit1/Authority org.freedesktop.DBus.Peer.Ping \
            >"$work/polkitd.log" 2>&1 && break
        sleep 0.1
    done
    # Ended with the test: the bus names its process.
    local polkitd
    polkitd=$(dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.PolicyKit1 \
        2>/dev/null | sed -n 's/.*uint32 //p') || true
    if [ -n "$polkitd" ]; then
        pids=("$polkitd" "${pids[@]}")
        return 0
    fi
    fail "polkitd did not start: $(cat "$work/polkitd.log")"
}

# Whether this machine has what start_polkit needs.
polkit_missing() {
    for tool in pkexec dbus-daemon dbus-send setpriv /usr/lib/polkit-1/polkitd; do
        command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
    done
    return 1
}
