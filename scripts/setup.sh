#!/usr/bin/env bash
# Installs the Debian packages Vocadia needs (only what is missing), then configures
# and builds into build/. Sourced by run.sh and test.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  cmake ninja-build g++ lld pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-image-formats-plugins
  libqt6svg6 qt6-qpa-plugins
  libespeak-ng-dev espeak-ng-data libxcb1-dev zlib1g-dev
  libpocketsphinx-dev pocketsphinx-en-us libsndfile1-dev flite
  fonts-liberation fonts-comic-neue
  xvfb xauth xdotool trayer faketime imagemagick x11-utils x11-xserver-utils tzdata
  librsvg2-bin desktop-file-utils appstream dpkg-dev file man-db weston xwayland
  at-spi2-core dbus-x11 dbus python3-pyatspi
  libical-dev libsecret-1-dev python3-icalendar radicale lintian curl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$here/build"
if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  # A compiler cache, where one is installed, makes rebuilds in other checkouts cheap (it may
  # take the precompiled headers as they are).
  command -v ccache >/dev/null && launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache")
  # CI keeps the build free of warnings.
  [ -n "${CI:-}" ] && launcher+=(-DVOCADIA_WERROR=ON)
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
cmake --build "$build" -j "$(nproc)"
