#!/usr/bin/env bash
# The window as a screen reader reads it: the program under Xvfb with a window manager and the
# accessibility bus of a private session, read through AT-SPI (accessibility_check.py).
# Usage: accessibility_e2e.sh BINDIR   (runs itself again under xvfb-run and dbus-run-session)
set -euo pipefail
bindir=$1
here=$(cd "$(dirname "$0")" && pwd)
# Debian's own Python has the AT-SPI bindings.
python=/usr/bin/python3

source "$here/../lib.sh"
if [ -z "${PROBIX_X_INSIDE:-}" ]; then
    "$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
fi
run_under_x --session-bus openbox "$python" -- "$0" "$@"
start_work
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
start_desktop
"$bindir/Probix4420" >"$work/app.log" 2>&1 & app=$!; pids+=($app)
if ! "$python" "$here/accessibility_check.py"; then
    cat "$work/app.log"
    exit 1
fi
kill "$app"
wait "$app" 2>/dev/null || true
# In the user's language: German tab titles under LANGUAGE=de.
LANGUAGE=de "$bindir/Probix4420" >>"$work/app.log" 2>&1 & pids+=($!)
tabs=$("$python" "$here/page_tabs.py") || fail "no page tabs under LANGUAGE=de"
[ "$tabs" = "Allgemein Treiber Einstellung Diagnose" ] || fail "under LANGUAGE=de the tabs are: $tabs"
echo "every control named, every value tied to its caption, Tab in the order of the page, German tabs"
