#!/usr/bin/env bash
# The window as a screen reader reads it: the program under Xvfb with a window manager and the
# accessibility bus of a private session, read through AT-SPI (accessibility_check.py).
# Usage: accessibility_e2e.sh BINDIR   (runs itself again under xvfb-run and dbus-run-session)
set -euo pipefail
bindir=$1
here=$(cd "$(dirname "$0")" && pwd)
# Debian's own Python has the AT-SPI bindings.
python=/usr/bin/python3

if [ -z "${PROBIX_E2E_INSIDE:-}" ]; then
    for tool in xvfb-run dbus-run-session openbox "$python"; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    "$python" -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed"; exit 77; }
    export PROBIX_E2E_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1024x700x24" dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
export PROBIX_PREFIX=$work/machine XDG_CONFIG_HOME=$work/config
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset QT_QPA_PLATFORM
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
openbox >/dev/null 2>&1 & pids+=($!)
"$bindir/Probix4420" >"$work/app.log" 2>&1 & pids+=($!)
if ! "$python" "$here/accessibility_check.py"; then
    cat "$work/app.log"
    exit 1
fi
echo "every control named, every value tied to its caption, Tab in the order of the page"
