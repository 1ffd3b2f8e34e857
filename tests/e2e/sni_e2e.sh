#!/usr/bin/env bash
# The tray under a StatusNotifier host (status-notifier-watcher and gtk-sni-tray-standalone on a
# private session bus), as KDE Plasma, GNOME's AppIndicator extension and many panels host it:
# the item registers, its exported menu holds Launch, Exit and the start-up launch item with
# their states, the host's Activate (a left click there) shows and hides the window, the icon
# (by name) and the tooltip follow the adapter's link when the lab's cable is pulled and plugged,
# each change is told once through the desktop's notices (seen by dbus-monitor) unless the menu's
# Notify item is off, and Exit chosen from the exported menu ends the program with the drivers
# unloaded.
# Usage: sni_e2e.sh BINDIR SCREENSHOT   (runs itself again under xvfb-run and dbus-run-session)
set -euo pipefail

bindir=$1
screenshot=$2
source "$(dirname "$0")/../lib.sh"
run_under_x --session-bus status-notifier-watcher gtk-sni-tray-standalone gdbus openbox xdotool \
    import dbus-monitor -- "$0" "$@"
start_work

call() { # DEST PATH METHOD ARGS...
    local dest=$1 path=$2 method=$3
    shift 3
    gdbus call --session --dest "$dest" --object-path "$path" --method "$method" -- "$@"
}
item() {
    call org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems | grep -o "'[^']*'" | head -n 1 |
        tr -d "'"
}
layout() { call "$service" "$menu" com.canonical.dbusmenu.GetLayout 0 -1 '[]'; }
# The exported item whose label is LABEL: "ID ENABLED".
menu_item() {
    layout | grep -o "<([0-9]*, {[^}]*'label': <'$1'>[^}]*}" |
        sed -E "s/^<\(([0-9]+), .*'enabled': <(true|false)>.*/\1 \2/"
}

start_desktop
status-notifier-watcher >"$work/watcher.log" 2>&1 & pids+=($!)
wait_for gdbus introspect --session --dest org.kde.StatusNotifierWatcher \
    --object-path /StatusNotifierWatcher || fail "no StatusNotifier watcher"
gtk-sni-tray-standalone >"$work/host.log" 2>&1 & pids+=($!)
host_registered() {
    call org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered | grep -q true
}
wait_for host_registered || fail "the host did not register"

"$bindir/Probix4420" /hw >"$work/app.log" 2>&1 & app=$!; pids+=($app)
item_registered() { [ -n "$(item)" ]; }
wait_for item_registered || fail "the item did not register"
registered=$(item)
service=${registered%%/*}
path=/StatusNotifierItem
[[ $registered == */* ]] && path=/${registered#*/}
menu=$(call "$service" "$path" org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu |
    grep -o "'/[^']*'" | tr -d "'")
[ -n "$menu" ] && [ "$menu" != /NO_DBUSMENU ] || fail "the item exports no menu ($menu)"

read -r _ enabled <<<"$(menu_item _Launch)"
[ "$enabled" = true ] || fail "Launch is not enabled while the window is hidden: $(layout)"
read -r exit_id _ <<<"$(menu_item E_xit)"
[ -n "$exit_id" ] || fail "no Exit in the menu: $(layout)"
[ -n "$(menu_item '_Enable Start Up Launch')" ] || fail "no start-up launch item: $(layout)"
! visible >/dev/null || fail "the window shows although started hidden"

call "$service" "$path" org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
wait_for visible || fail "Activate did not show the hidden window"
launch_disabled() { [ "$(menu_item _Launch | cut -d' ' -f2)" = false ]; }
wait_for launch_disabled || fail "Launch stays enabled while the window shows: $(layout)"
sleep 0.5
import -window root "$screenshot" || fail "no screenshot"
call "$service" "$path" org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
wait_for bash -c "! xdotool search --onlyvisible --name '^$title\$'" \
    || fail "a second Activate did not hide the window"

# The link: the icon's name and the tooltip follow the cable; a notice for each change.
property() { call "$service" "$path" org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"; }
notices() { grep -c 'member=Notify' "$work/notices" || true; }
dbus-monitor --session "interface='org.freedesktop.Notifications',member='Notify'" \
    >"$work/notices" 2>/dev/null </dev/null & pids+=($!)
sleep 0.5
property IconName | has probix4420-connected || fail "connected, the icon is $(property IconName)"
tip_has() { property ToolTip | has "$1"; }
# The lab's address comes a moment after the link.
wait_for tip_has "'VNL4420: Connected, 1000 Mbps, 192.168.20.21'" ||
    fail "the tooltip: $(property ToolTip)"
[ "$(notices)" = 0 ] || fail "a notice at start"
mac=00:1D:9A:44:20:01
"$bindir/prefixctl" lab set "$mac" cable=unplugged >/dev/null
icon_is() { property IconName | has "$1"; }
wait_for icon_is probix4420-disconnected || fail "unplugged, the icon is $(property IconName)"
tip_has "'VNL4420: Disconnected'" || fail "unplugged, the tooltip: $(property ToolTip)"
wait_for [ "$(notices)" = 1 ] || fail "$(notices) notices for one unplug"
read -r notify_id _ <<<"$(menu_item '_Notify on Link Changes')"
[ -n "$notify_id" ] || fail "no Notify item in the menu: $(layout)"
layout | has "'_Notify on Link Changes'>, 'toggle-type': <'checkmark'>, 'toggle-state': <1>" ||
    layout | has "'toggle-state': <1>" || fail "the Notify item is not checked: $(layout)"
call "$service" "$menu" com.canonical.dbusmenu.Event "$notify_id" clicked '<0>' 0 >/dev/null
"$bindir/prefixctl" lab set "$mac" cable=plugged >/dev/null
wait_for icon_is probix4420-connected || fail "plugged again, the icon is $(property IconName)"
sleep 1.5
[ "$(notices)" = 1 ] || fail "a notice although the menu turned them off"
"$bindir/prefixctl" reg query 'HKLM\SOFTWARE\Probix4420' | has 'NotifyLinkChanges.*0' ||
    fail "the Notify item's state is not kept in the settings key"

call "$service" "$menu" com.canonical.dbusmenu.Event "$exit_id" clicked '<0>' 0 >/dev/null
wait_for bash -c "! kill -0 $app" || fail "Exit from the exported menu did not end the program"
service_is "$packet_service" STOPPED || fail "the protocol driver is still running"
echo "StatusNotifier host: item registered, menu exported, Activate shows and hides, Exit ends"
