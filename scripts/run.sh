#!/usr/bin/env bash
# Builds and starts Probix4420 on the default lab (the machine folder is made on first use).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default -j "$(nproc)"
exec build/bin/Probix4420 "$@"
