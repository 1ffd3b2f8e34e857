# shellcheck shell=bash
# What the script tests and the benchmark scripts share, sourced before anything else: the skip
# check, failing, a work folder whose processes end with it, waiting, the run under Xvfb with a
# window manager and a tray, and what the checks know of the window (its title, the icon's
# place, the request that ends the program).

# The main window's title, its private message and the requests that message carries: an
# agreement between programs, kept in protocol/main_window.h.
title="Talvo - VNL4420/4410 Gigabit Ethernet Diagnostic Program"
tray_message=0x401 # WM_USER + 1
switch_launch_request=0x1234
exit_request=0x9ABC
# The two drivers' services (protocol/driver_protocol.h).
diag_service=Chkdrv20
packet_service=NetXfr

# Ends the script as skipped (77, as ctest's SKIP_RETURN_CODE has it), saying why.
skip() { echo "skipped: $*"; exit 77; }
# Skips unless root; the argument says what needs it.
needs_root() { [ "$(id -u)" = 0 ] || skip "${1:-needs root}"; }
# Skips when a tool is missing.
needs() {
    for tool; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
}

# A pipe's reader that reads all of it: grep -q would end the writer with SIGPIPE, which pipefail
# counts as a failure.
has() { grep "$@" >/dev/null; }
fail() { echo "FAIL: $*"; cat "${work:-/nonexistent}/app.log" 2>/dev/null || true; exit 1; }
# Under set -e, says which line and command ended the script (in its main shell only).
name_failed_lines() {
    trap '[ "$BASH_SUBSHELL" = 0 ] && echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
}

# Runs the script again as root in namespaces of its own (mount, and network unless --mount-only),
# whatever this machine's interfaces and mounts are; exits 77 (skipped) when not root or a tool
# it needs is missing. Returns at once when already there.
# Usage: run_in_namespaces [--mount-only] TOOL... -- SCRIPT ARGS...
run_in_namespaces() {
    [ -z "${PROBIX_NAMESPACE_INSIDE:-}" ] || return 0
    local kinds=(--net --mount)
    if [ "$1" = --mount-only ]; then
        kinds=(--mount)
        shift
    fi
    needs_root "namespaces of the test's own need root"
    needs unshare
    while [ "$1" != -- ]; do
        needs "$1"
        shift
    done
    shift
    export PROBIX_NAMESPACE_INSIDE=1
    exec unshare "${kinds[@]}" --propagation private "$@"
}

# The work folder ($work, from mktemp's template if given), holding the machine folder and the
# desktop's settings. What is put in pids is ended, and the folder removed, when the script ends.
start_work() {
    work=$(mktemp -d ${1:+"$1"})
    # The machine's settings too: a test never writes this machine's own.
    export PROBIX_PREFIX=$work/machine XDG_CONFIG_HOME=$work/config \
        PROBIX_MACHINE_SETTINGS=$work/machine-settings
    pids=()
    trap end_work EXIT
}
end_work() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}

# Waits up to wait_seconds (10 unless the script sets it) for a command to succeed.
wait_for() {
    for _ in $(seq $((${wait_seconds:-10} * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

# Runs the script again under xvfb-run, and dbus-run-session with --session-bus; exits 77
# (skipped) when a tool it needs is missing. Returns at once when already running there.
# Usage: run_under_x [--session-bus] TOOL... -- SCRIPT ARGS...
run_under_x() {
    if [ -n "${PROBIX_X_INSIDE:-}" ]; then
        unset QT_QPA_PLATFORM
        return 0
    fi
    local session=()
    needs xvfb-run
    if [ "$1" = --session-bus ]; then
        needs dbus-run-session
        session=(dbus-run-session --)
        shift
    fi
    while [ "$1" != -- ]; do
        needs "$1"
        shift
    done
    shift
    export PROBIX_X_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1024x700x24" "${session[@]}" "$@"
}

# A desktop: openbox, and with --tray an XEmbed tray (trayer) on the given edge and side (top
# right unless said), 120 x 24 pixels. Both end with the script.
start_desktop() {
    openbox >/dev/null 2>&1 & pids+=($!)
    if [ "${1:-}" = --tray ]; then
        start_tray "${2:-top}" "${3:-right}"
    fi
    sleep 1
}
start_tray() { # EDGE ALIGN [HEIGHT]; its pid is in tray
    trayer --edge "$1" --align "$2" --widthtype pixel --width 120 --heighttype pixel \
        --height "${3:-24}" >/dev/null 2>&1 & tray=$!
    pids+=("$tray")
}

# The program's window, when it shows.
visible() { xdotool search --onlyvisible --name "^$title\$"; }
# Waits, looking every 2 ms (xdotool's own --sync looks twice a second), until a window of that
# title is mapped.
wait_mapped() {
    until xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do sleep 0.002; done
}
# The median time in ms until a program's window of that title is mapped, over RUNS starts; one
# start more, first, is not counted: the libraries and fonts come from disk then.
mapped_ms() { # RUNS TITLE COMMAND...
    local runs=$1 name=$2 times=() run took
    shift 2
    for run in $(seq 0 "$runs"); do
        took=$(start_mapped_ms "$name" "$@")
        [ "$run" = 0 ] || times+=("$took")
    done
    median "${times[@]}"
}
# The time in ms until one start of a program maps its window of that title; the program is then
# ended.
start_mapped_ms() { # TITLE COMMAND...
    local name=$1 begin app
    shift
    begin=$(now_ms)
    "$@" >/dev/null 2>&1 & app=$!
    wait_mapped "$name"
    echo $(($(now_ms) - begin))
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
}
# The tray icon's place on the screen, "x y width height": a child of the tray's panel, under 64
# pixels wide, owned by the program.
icon_geometry() {
    xwininfo -root -tree | awk '/"Probix4420": \("Probix4420" "Probix4420"\)  [0-9]+x[0-9]+\+0\+0/ {
        split($5, size, /[x+]/); split($6, at, "+");
        if (size[1] < 64) { print at[2], at[3], size[1], size[2]; exit }
    }'
}
# Its centre, "x y".
icon_centre() {
    local x y w h
    read -r x y w h <<<"$(icon_geometry)"
    [ -n "$x" ] && echo $((x + w / 2)) $((y + h / 2))
}
has_icon() { [ -n "$(icon_geometry)" ]; }
# Posts a request to the running window, as another program does; arguments before the request
# go to prefixctl first.
post_request() { # [PREFIXCTL_OPTION...] REQUEST
    "$bindir/prefixctl" "${@:1:$#-1}" post "$title" "$tray_message" 0 "${!#}"
}
request_exit() { post_request "$@" "$exit_request"; }

# Whether a service is in that state (RUNNING or STOPPED), as prefixctl in bindir reports it.
service_is() { # SERVICE STATE
    "$bindir/prefixctl" sc query "$1" 2>/dev/null | grep -q "$2"
}
# How many of the two drivers run: 0, 1 or 2.
drivers_running() {
    local count=0 service
    for service in "$packet_service" "$diag_service"; do
        service_is "$service" RUNNING && count=$((count + 1))
    done
    echo "$count"
}

# An interface's offload as ethtool -k shows it: on or off.
offload() { # INTERFACE FEATURE
    ethtool -k "$1" | sed -n "s/^$2: \([a-z]*\).*/\1/p"
}

# Figures: the time in µs and in ms, without starting a process; the median of numbers; the
# median wall time of RUNS runs of a command, in ms with one decimal.
now_us() { echo "${EPOCHREALTIME/./}"; }
now_ms() { echo $(($(now_us) / 1000)); }
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
median_ms() { # RUNS COMMAND...
    local runs=$1 times=() begin
    shift
    for _ in $(seq "$runs"); do
        begin=$(now_us)
        "$@" >/dev/null 2>&1 || true
        times+=($(($(now_us) - begin)))
    done
    median "${times[@]}" | awk '{ printf "%.1f", $1 / 1000 }'
}
