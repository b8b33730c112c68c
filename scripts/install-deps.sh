#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need
# (LibreOffice Calc without its GUI remakes the spreadsheet fixture's CSV in
# one test). Only what is missing is installed, so a prepared machine pays
# nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev libglm-dev
  libsqlite3-dev libsqlitecpp-dev sqlite3
  nlohmann-json3-dev libspdlog-dev libfmt-dev
  libgtk-3-dev librsvg2-dev uuid-dev fonts-dejavu-core
  libxi-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  xvfb libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  xdotool imagemagick wmctrl openbox x11-apps
  poppler-utils qpdf
  libreoffice-calc-nogui
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
