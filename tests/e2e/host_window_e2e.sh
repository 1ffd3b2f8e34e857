#!/usr/bin/env bash
# The window on this machine's adapters, started as the desktop menu starts it, in network and
# mount namespaces of the test's own with veth interfaces: the tree lists them and follows one
# added and removed; a veth gets the General, Driver and Setting pages; Modify changes an offload
# (as root) and the device holds it. As nobody, with polkit's own daemon granting, the same
# change goes through the privileged helper; refused, a message box says so and nothing changes.
# Keeps a screenshot of each page in SHOTS.
# Usage: host_window_e2e.sh BINDIR SHOTS   (runs itself again in namespaces and under xvfb-run)
set -euo pipefail
bindir=$(cd "$1" && pwd)
shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
python=/usr/bin/python3
source "$here/../lib.sh"
source "$source_dir/tests/probix/polkit_lab.sh"

if [ -z "${PROBIX_NAMESPACE_INSIDE:-}" ]; then
    "$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
    if missing=$(polkit_missing); then skip "$missing is not installed"; fi
fi
run_in_namespaces ethtool -- "$0" "$@"
run_under_x --session-bus openbox xdotool import -- "$0" "$@"
start_work
mkdir -p "$shots"
chmod 755 "$work"
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /run
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 PROBIX_HOST_VIRTUAL=1
unset PROBIX_HARDWARE

ip link add pbxa type veth peer name pbxb
ip link set pbxa up && ip link set pbxb up
gro() { offload "$1" generic-receive-offload; }
tree() { "$python" "$here/tree_items.py" | tr '\n' ' '; }
tree_is() { [ "$(tree)" = "$1" ]; }

start_desktop
# As the desktop menu starts it.
exec_line=$(sed -n 's/^Exec=//p' "$source_dir/src/resources/probix4420.desktop")
${exec_line/Probix4420/$bindir/Probix4420} >"$work/app.log" 2>&1 & app=$!; pids+=($app)
wait_for visible || fail "the window did not show"
sleep 0.5 # the window a start maps first may be replaced
window=$(visible | head -n 1)
wait_for tree_is "pbxa pbxb " || fail "the tree lists $(tree), not the namespace's veths"

# Places in the window (its client area), as the dialog templates lay them out.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
first_adapter() { click 80 46; }
tab() {
    case $1 in
    General) click 230 36 ;; Driver) click 335 36 ;; Setting) click 440 36 ;; Diagnostic) click 543 36 ;;
    esac
}
shot() { import -window "$window" "$shots/$1.png" || fail "no screenshot $1"; }
# The Setting page's first property (Generic Receive Offload), its value set to the next choice
# (Enable after Disable), then Modify.
modify_first_property() {
    click 264 167
    click 429 170
    xdotool key --clearmodifiers Down Return
    sleep 0.3
    click 451 301
}

first_adapter
for page in General Driver Setting; do
    tab "$page"
    shot "host-$page"
done
# The Details dialog of a host adapter: its statistics, the kernel's and the driver's.
tab General
click 458 156
boxes() { xdotool search --onlyvisible --pid "$app" --name . | grep -vx "$window"; }
wait_for boxes || fail "More Information opened no Details dialog"
details=$(boxes | head -n 1)
sleep 1.2 # a refresh of the values
import -window "$details" "$shots/host-Details.png" || fail "no screenshot of the Details dialog"
xdotool windowactivate --sync "$details" key --clearmodifiers Return
wait_for eval '! boxes' || fail "the Details dialog did not close"
tab Setting
[ "$(gro pbxa)" = off ] || fail "pbxa starts with rx-gro on"
modify_first_property
wait_for [ "$(gro pbxa)" = on ] || fail "Modify did not change pbxa's rx-gro"
shot "host-Setting-modified"

# The Diagnostic page of a veth: the link row runs and passes, the others are greyed with the
# driver's name; the run keeps pbxa's addresses and routes.
ip addr add 192.0.2.1/24 dev pbxa && ip -6 addr add 2001:db8::1/64 dev pbxa nodad
ip route add 198.51.100.0/24 via 192.0.2.2 dev pbxa
before=$(ip -j addr show dev pbxa; ip -j route show table all)
tab Diagnostic
shot "host-Diagnostic"
click 264 210
sleep 2
shot "host-Diagnostic-run"
[ "$before" = "$(ip -j addr show dev pbxa; ip -j route show table all)" ] ||
    fail "a test run changed pbxa's addresses or routes"

ip link add pbxc type veth peer name pbxd
wait_for tree_is "pbxa pbxb pbxc pbxd " || { shot tree-failed; fail "an added pair is not listed: $(tree)"; }
ip link del pbxc
wait_for tree_is "pbxa pbxb " || fail "a removed pair is still listed: $(tree)"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true

# As nobody: the change goes through polkit. Granted for pbxa, refused for every other.
programs=$work/bin
mkdir "$programs"
cp "$bindir/Probix4420" "$bindir/probix4420-change" "$programs/"
chmod 755 "$programs" "$programs"/*
start_polkit "$work" "$programs"
ethtool -K pbxa gro off
ethtool -K pbxb gro off
# The X server of the test lets nobody in too.
chmod 755 "$(dirname "$XAUTHORITY")" && chmod 644 "$XAUTHORITY"
mkdir "$work/nobody" && chown nobody "$work/nobody"
as_nobody() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups env DISPLAY="$DISPLAY" \
        XAUTHORITY="$XAUTHORITY" HOME="$work/nobody" PROBIX_PREFIX="$work/nobody/machine" \
        PROBIX_HOST_VIRTUAL=1 XDG_CONFIG_HOME="$work/nobody/config" "$@"
}
for adapter in pbxa pbxb; do
    as_nobody "$programs/Probix4420" --host >>"$work/app.log" 2>&1 & app=$!; pids+=($app)
    wait_for visible || fail "the window did not show for nobody"
    sleep 0.5
    window=$(visible | head -n 1)
    [ "$adapter" = pbxa ] && click 80 46 || click 80 64
    tab Setting
    modify_first_property
    if [ "$adapter" = pbxa ]; then
        wait_for [ "$(gro pbxa)" = on ] || fail "a granted change did not reach pbxa"
    else
        wait_for boxes || fail "no message box for a refused change"
        import -window "$(boxes | head -n 1)" "$shots/host-refused.png" || true
        [ "$(gro pbxb)" = off ] || fail "a refused change changed pbxb"
    fi
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
done
echo "the host's window: its pages, Modify as root and through polkit, a refusal, the tree following"
