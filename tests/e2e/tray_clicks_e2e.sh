#!/usr/bin/env bash
# Right-clicks on the tray icon never choose a menu item: with an XEmbed tray (trayer, 32 pixels
# tall) at each corner of the screen and the window shown and hidden, the icon is right-clicked
# at its edges and centre, each spot twice (the second while the menu is open). After every
# click the program runs, the window is as it was, the start-up launch is as it was, and a
# click made while no menu was open has opened one, beside the icon. An item clicked on purpose
# still works.
# Usage: tray_clicks_e2e.sh BINDIR   (runs itself again under xvfb-run)
set -euo pipefail

bindir=$1
source "$(dirname "$0")/../lib.sh"
run_under_x openbox trayer xdotool xwininfo -- "$0" "$@"
start_work
wait_seconds=5

# x y width height of the program's open popup menu, if one is open: a window of the program's
# that bypasses the window manager and is larger than the icon or a tooltip.
menu_geometry() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
        xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
            /Width:/ {w=$2} /Height:/ {h=$2} /Override Redirect State: yes/ {o=1}
            END {if (o && w >= 100 && h >= 40) {print x, y, w, h; found=1} exit !found}' && return 0
    done
    return 1
}
menu_open() { [ -n "$(menu_geometry)" ]; }
launch_state() { [ -e "$XDG_CONFIG_HOME/autostart/probix4420.desktop" ] && echo on || echo off; }

start_desktop
"$bindir/prefixctl" init >/dev/null
clicks=0
for corner in "top left" "top right" "bottom left" "bottom right"; do
    read -r edge align <<<"$corner"
    start_tray "$edge" "$align" 32
    "$bindir/Probix4420" >"$work/app.log" 2>&1 & app=$!; pids+=($app)
    wait_for visible || fail "$corner: the window did not show"
    wait_for has_icon || fail "$corner: no icon in the tray"
    for state in shown hidden; do
        if [ "$state" = hidden ]; then
            xdotool windowactivate --sync "$(visible | head -n 1)" key --clearmodifiers alt+F4
            wait_for bash -c "! xdotool search --onlyvisible --name '^$title\$'" \
                || fail "$corner: the close box did not hide the window"
        fi
        read -r x y w h <<<"$(icon_geometry)"
        launch=$(launch_state)
        for spot in "$((x + w / 2)) $y" "$((x + w / 2)) $((y + h - 1))" \
            "$((x + w / 2)) $((y + h / 2))" "$x $((y + h / 2))" "$((x + w - 1)) $((y + h / 2))"; do
            for _ in 1 2; do
                was_open=no
                menu_open && was_open=yes
                read -r cx cy <<<"$spot"
                xdotool mousemove "$cx" "$cy" click 3
                clicks=$((clicks + 1))
                where="$corner, window $state, click $clicks at $cx,$cy (menu open before: $was_open)"
                if [ "$was_open" = no ]; then
                    wait_for menu_open || fail "$where: no menu opened"
                    read -r mx my mw mh <<<"$(menu_geometry)"
                    if [ $((mx + mw)) -gt "$x" ] && [ "$mx" -lt $((x + w)) ] &&
                        [ $((my + mh)) -gt "$y" ] && [ "$my" -lt $((y + h)) ]; then
                        fail "$where: the menu ($mw x $mh at $mx,$my) covers the icon"
                    fi
                else
                    sleep 0.3 # long enough for a chosen item to act
                fi
                kill -0 "$app" 2>/dev/null || fail "$where: the program ended"
                if [ "$state" = shown ]; then visible >/dev/null || fail "$where: the window went"
                else ! visible >/dev/null || fail "$where: Launch was chosen"; fi
                [ "$(launch_state)" = "$launch" ] || fail "$where: the start-up launch switched"
            done
        done
        if menu_open; then
            xdotool key Escape
            sleep 0.3
        fi
    done
    # An item chosen on purpose: Launch from the menu shows the hidden window.
    read -r x y w h <<<"$(icon_geometry)"
    menu_open || xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 3
    wait_for menu_open || fail "$corner: no menu for Launch"
    read -r mx my mw mh <<<"$(menu_geometry)"
    xdotool mousemove $((mx + mw / 2)) $((my + 12)) click 1
    wait_for visible || fail "$corner: Launch from the menu did not show the window"
    request_exit >/dev/null
    wait_for bash -c "! kill -0 $app" || fail "$corner: the request to end did not end the program"
    kill "$tray" 2>/dev/null || true
    wait "$tray" 2>/dev/null || true
done
echo "$clicks right-clicks on the icon at four corners: no item chosen, a menu beside the icon each time"
