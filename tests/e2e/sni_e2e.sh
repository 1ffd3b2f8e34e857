#!/usr/bin/env bash
# The tray under a StatusNotifier host (status-notifier-watcher and gtk-sni-tray-standalone on a
# private session bus), as KDE Plasma, GNOME's AppIndicator extension and many panels host it:
# the item registers, its exported menu holds Launch, Exit and the start-up launch item with
# their states, the host's Activate (a left click there) shows and hides the window, and Exit
# chosen from the exported menu ends the program with the drivers unloaded.
# Usage: sni_e2e.sh BINDIR SCREENSHOT   (runs itself again under xvfb-run and dbus-run-session)
set -euo pipefail

bindir=$1
screenshot=$2
source "$(dirname "$0")/lib.sh"
run_under_x --session-bus status-notifier-watcher gtk-sni-tray-standalone gdbus openbox xdotool \
    import -- "$0" "$@"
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

openbox >/dev/null 2>&1 & pids+=($!)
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

call "$service" "$menu" com.canonical.dbusmenu.Event "$exit_id" clicked '<0>' 0 >/dev/null
wait_for bash -c "! kill -0 $app" || fail "Exit from the exported menu did not end the program"
"$bindir/prefixctl" sc query NetXfr | grep -q STOPPED || fail "the protocol driver is still running"
echo "StatusNotifier host: item registered, menu exported, Activate shows and hides, Exit ends"
