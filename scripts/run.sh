#!/usr/bin/env bash
# Builds and starts Probix4420 on the default lab (the machine folder is made on first use).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default -j "$(nproc)"
if [ -x build/src/shell/Probix4420 ]; then
  exec build/src/shell/Probix4420 "$@"
fi
# Until the window exists: set up the machine folder and show what it holds.
build/src/tools/prefixctl reg export 'HKLM\SOFTWARE\Probix4420' || build/src/tools/prefixctl init
