# What the end-to-end scripts share, sourced after they set bindir: their run under Xvfb (with a
# private session bus when they need one), a work folder for the machine folder, the desktop's
# settings and the program's log, the processes they start, which end with them, and the
# helpers their checks use.

title="Talvo - VNL4420/4410 Gigabit Ethernet Diagnostic Program"

# Runs the script again under xvfb-run, and dbus-run-session with --session-bus; exits 77
# (skipped) when a tool it needs is missing. Returns at once when already running there.
# Usage: run_under_x [--session-bus] TOOL... -- SCRIPT ARGS...
run_under_x() {
    [ -z "${PROBIX_E2E_INSIDE:-}" ] || return 0
    local session=() tools=(xvfb-run)
    if [ "$1" = --session-bus ]; then
        session=(dbus-run-session --)
        tools+=(dbus-run-session)
        shift
    fi
    for tool in "${tools[@]}"; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    while [ "$1" != -- ]; do
        command -v "$1" >/dev/null || { echo "skipped: $1 is not installed"; exit 77; }
        shift
    done
    shift
    export PROBIX_E2E_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1024x700x24" "${session[@]}" "$@"
}

# The work folder; what is put in pids is ended, and the folder removed, when the script ends.
start_work() {
    work=$(mktemp -d)
    export PROBIX_PREFIX=$work/machine XDG_CONFIG_HOME=$work/config
    unset QT_QPA_PLATFORM
    pids=()
    trap end_work EXIT
}
end_work() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}

fail() { echo "FAILED: $*"; cat "$work/app.log" 2>/dev/null || true; exit 1; }
# Waits up to wait_seconds (10 unless the script sets it) for a command to succeed.
wait_for() {
    for _ in $(seq $((${wait_seconds:-10} * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}
visible() { xdotool search --onlyvisible --name "^$title\$"; }
