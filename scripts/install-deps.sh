#!/usr/bin/env bash
# Installs what building, testing and running Probix4420 need on Debian 12 (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
# The tests use Prometheus' tools and the node exporter as programs; their services must not
# start on this machine while they are installed.
no_services=/usr/sbin/policy-rc.d
if [ ! -e "$no_services" ]; then
  printf '#!/bin/sh\nexit 101\n' >"$no_services"
  chmod 755 "$no_services"
  trap 'rm -f "$no_services"' EXIT
fi
apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build clang clang-format libclang-rt-14-dev \
  qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools libgl-dev fonts-liberation2 libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev python3 \
  pkg-config libpci-dev pci.ids libkmod-dev iproute2 ethtool strace iputils-ping \
  ccache xvfb xauth openbox trayer xdotool imagemagick x11-utils \
  dbus dbus-x11 libglib2.0-bin dex haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils \
  at-spi2-core python3-pyatspi \
  dpkg-dev lintian man-db groff-base appstream desktop-file-utils systemd \
  pkexec polkitd udev \
  prometheus prometheus-node-exporter
