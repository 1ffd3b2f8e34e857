#!/usr/bin/env bash
# Builds and starts Probix4420 on the default lab (the machine folder is made on first use).
set -euo pipefail
cd "$(dirname "$0")/.."
# Builds reuse earlier compilations where ccache is installed.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake --preset default "${launcher[@]}"
cmake --build --preset default -j "$(nproc)"
exec build/bin/Probix4420 "$@"
