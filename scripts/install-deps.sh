#!/usr/bin/env bash
# Installs what building, testing and running Probix4420 need on Debian 12 (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build clang libclang-rt-14-dev \
  qt6-base-dev qt6-svg-dev libgl-dev fonts-liberation2 libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev python3 \
  pkg-config libpci-dev pci.ids libkmod-dev iproute2 \
  ccache xvfb xauth openbox trayer xdotool imagemagick x11-utils
