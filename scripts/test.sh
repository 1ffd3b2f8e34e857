#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, then the tests again under the
# address and undefined-behaviour sanitizers, the test engine's under the thread sanitizer,
# then a short run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
# Builds reuse earlier compilations where ccache is installed.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the clone, so that a fresh clone elsewhere reuses what an earlier one built.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake --preset default "${launcher[@]}"
# The sources as .clang-format has them, before anything is built.
cmake --build --preset default --target format-check
cmake --build --preset default -j "$jobs"
# Kept for the summary line at the end, rather than running every test again.
ctest --preset default -j "$jobs" | tee build/ctest.log

cmake --preset asan "${launcher[@]}"
cmake --build --preset asan -j "$jobs"
# The 80 right-clicks on the tray icon test behaviour and spend their time waiting for the X
# server: once, in the normal build, is enough.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs" \
  -E tray_clicks_e2e

# The test engine shares its run state with the GUI thread, and the Diagnostic page is written
# from the engine's thread: their tests run under the thread sanitizer too.
cmake --preset tsan "${launcher[@]}"
cmake --build --preset tsan -j "$jobs" --target core_tests driver_channels_tests pages_tests
# A message box the engine shows wakes the GUI thread through Qt's event queue, whose lock the
# sanitizer cannot see: every run takes the suppressions of those hand-overs.
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp"
QT_QPA_PLATFORM=offscreen build-tsan/tests/core_tests --gtest_filter='EngineTest.*'
QT_QPA_PLATFORM=offscreen build-tsan/tests/driver_channels_tests --gtest_filter='RestartDeviceTest.*'
QT_QPA_PLATFORM=offscreen build-tsan/tests/pages_tests --gtest_filter='DiagnosticPageTest.*'
unset TSAN_OPTIONS

if [ -d fuzz ]; then
  cmake --preset fuzz "${launcher[@]}"
  cmake --build --preset fuzz -j "$jobs"
  for target in build-fuzz/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    seeds="fuzz/corpus/$(basename "$target" _fuzz)"
    found=$(mktemp -d)
    # New inputs go to a scratch folder; the checked-in seeds stay as they are.
    if ! "$target" -max_total_time=20 -rss_limit_mb=1024 -artifact_prefix="$found/" "$found" "$seeds" >"$found/log" 2>&1; then
      echo "fuzz target $target failed:"; tail -n 40 "$found/log"; exit 1
    fi
    echo "fuzz target $(basename "$target"): 20 s without a crash"
    rm -rf "$found"
  done
fi

# The summary line that CI reads last.
tail -n 3 build/ctest.log
