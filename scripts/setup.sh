#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, and only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-5compat-dev qt6-serialport-dev qt6-connectivity-dev
  qt6-positioning-dev qt6-httpserver-dev qt6-tools-dev qt6-tools-dev-tools
  libqt6sql6-sqlite libsqlite3-dev libgl-dev
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qt5compat-graphicaleffects qml6-module-qttest qml6-module-qtwebsockets
  qml6-module-qt-labs-settings qml6-module-qtcore qml6-module-qtquick-shapes
  qt6-qpa-plugins
  libmosquitto-dev mosquitto zlib1g-dev unzip time lld
  xvfb xauth matchbox-window-manager
  libqt6svg6 libgl1-mesa-dri fonts-manrope
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
