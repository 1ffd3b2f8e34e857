#!/usr/bin/env bash
# The real window under a real X server with a window manager and an XEmbed tray: the program
# starts on the default lab, its icon shows in the tray, the close box hides the window, a
# double-click on the icon shows it, the icon's pixels change when the lab's cable is pulled, a
# second start shows the hidden window, a request posted by another program ends it and the
# drivers are unloaded. Keeps a screenshot.
# Usage: window_e2e.sh BINDIR SCREENSHOT   (runs itself again under xvfb-run)
set -euo pipefail

bindir=$1
screenshot=$2
source "$(dirname "$0")/../lib.sh"
run_under_x openbox trayer xdotool xwininfo import -- "$0" "$@"
start_work

hidden() { ! visible; }

start_desktop --tray

"$bindir/Probix4420" >"$work/app.log" 2>&1 & app=$!; pids+=($app)
wait_for visible || fail "the window did not show"
wait_for has_icon || fail "no icon in the tray"
window=$(visible | head -n 1)
sleep 0.5
import -window "$window" "$screenshot" || fail "no screenshot"

# The icon as the tray draws it, before and after the cable is pulled.
icon_pixels() {
    local x y
    read -r x y <<<"$(icon_centre)"
    import -window root -crop "16x16+$((x - 8))+$((y - 8))" -depth 8 rgb:- | md5sum
}
plugged=$(icon_pixels)
"$bindir/prefixctl" lab set 00:1D:9A:44:20:01 cable=unplugged >/dev/null
icon_changed() { [ "$(icon_pixels)" != "$plugged" ]; }
wait_for icon_changed || fail "the tray icon did not change when the cable was pulled"
"$bindir/prefixctl" lab set 00:1D:9A:44:20:01 cable=plugged >/dev/null
icon_back() { [ "$(icon_pixels)" = "$plugged" ]; }
wait_for icon_back || fail "the tray icon did not come back when the cable was plugged"

xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
wait_for hidden || fail "the close box did not hide the window"
kill -0 "$app" || fail "closing ended the program while its icon shows"

read -r x y <<<"$(icon_centre)"
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
wait_for visible || fail "a double-click on the icon did not show the window"

xdotool windowactivate --sync "$(visible | head -n 1)" key --clearmodifiers alt+F4
wait_for hidden || fail "the close box did not hide the window again"
"$bindir/Probix4420" >>"$work/app.log" 2>&1 || fail "the second start did not end with 0"
wait_for visible || fail "a second start did not show the hidden window"

request_exit || fail "prefixctl post"
wait_for bash -c "! kill -0 $app" || fail "the request to end did not end the program"
service_is "$packet_service" STOPPED || fail "the protocol driver is still running"
echo "the window, its tray icon, a second start and the end request work"
