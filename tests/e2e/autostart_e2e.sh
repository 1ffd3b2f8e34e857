#!/usr/bin/env bash
# The start-up launch entry as real launchers start it at log-on (dex, which desktops without
# a session manager use, and GLib's gio launch): a machine folder named with the characters a
# desktop entry treats specially (%, $, quotes, spaces) starts the program on that very folder,
# and a program that PATH finds, on the default folder, is started as "Probix4420 /hw" alone. A
# stand-in program records how it was started.
# Usage: autostart_e2e.sh BINDIR
set -euo pipefail
bindir=$1
source "$(dirname "$0")/../lib.sh"
needs dex gio
start_work
# The stand-in tells a folder it was given from none.
unset PROBIX_PREFIX
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
entry=$XDG_CONFIG_HOME/autostart/probix4420.desktop
run_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
apps=$work/apps
mkdir -p "$apps"
# The folder the program would use (PROBIX_PREFIX taken from the working directory) and its
# arguments.
cat >"$apps/Probix4420" <<SCRIPT
#!/bin/sh
folder=\$(cd "\${PROBIX_PREFIX:-/nonexistent}" 2>/dev/null && pwd || echo "(unset)")
printf '%s\n%s\n' "\$folder" "\$*" >"$work/started"
SCRIPT
chmod +x "$apps/Probix4420"

# Switches the launch on through the running window, as its tray menu does, on folder $1.
switch_on() {
    [ -d "$1" ] || "$bindir/prefixctl" --prefix "$1" init >/dev/null
    "$bindir/prefixctl" --prefix "$1" reg add 'HKLM\SOFTWARE\Probix4420' AppDir "$apps" >/dev/null
    PROBIX_PREFIX=$1 "$bindir/Probix4420" >"$work/app.log" 2>&1 & app=$!; pids+=($app)
    wait_for post_request --prefix "$1" "$switch_launch_request" || fail "the window took no request"
    wait_for test -f "$entry" || fail "no autostart entry"
    request_exit --prefix "$1" >/dev/null
    wait "$app" || true
}
# Starts the entry with launcher $1 and compares what the stand-in recorded.
expect_started() {
    rm -f "$work/started"
    case $1 in
        dex) dex "$entry" >/dev/null 2>&1 ;;
        gio) gio launch "$entry" >/dev/null 2>&1 ;;
    esac
    wait_for test -s "$work/started" || fail "$1 did not start the program: $(grep ^Exec "$entry")"
    [ "$(cat "$work/started")" = "$(printf '%s\n%s' "$2" /hw)" ] ||
        fail "$1 started it with $(cat "$work/started") from $(grep ^Exec "$entry")"
}

odd="$work/odd %f \$HOME \"x\""
switch_on "$odd"
for launcher in dex gio; do expect_started "$launcher" "$odd"; done
if command -v desktop-file-validate >/dev/null; then
    hints=$(desktop-file-validate "$entry" 2>&1) || true
    [ -z "$hints" ] || fail "desktop-file-validate: $hints"
fi

# Switched off again: the Run value goes with the entry.
switch_off() {
    "$bindir/prefixctl" --prefix "$1" reg delete "$run_key" Probix4420 >/dev/null
    rm -f "$entry"
}
# The default folder needs no naming; a program that PATH finds needs no path.
default=$XDG_STATE_HOME/probix4420/lab
switch_on "$default"
[ "$(grep ^Exec "$entry")" = "Exec=$apps/Probix4420 /hw" ] || fail "$(grep ^Exec "$entry")"
! grep -q ^Path= "$entry" || fail "the default folder is named: $(grep ^Path "$entry")"
switch_off "$default"
PATH=$apps:$PATH switch_on "$default"
[ "$(grep ^Exec "$entry")" = "Exec=Probix4420 /hw" ] || fail "$(grep ^Exec "$entry")"
PATH=$apps:$PATH expect_started dex "(unset)"
echo "dex and gio launch start the program on its folder from the entry, and a plain one plainly"
