#!/bin/sh
# Installs the Debian packages that building, running and testing need.
# Does nothing when everything is present. Works as root, or through sudo.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git ccache
qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qt6-svg-dev libgif-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev libmuparser-dev
libassimp-dev libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
assimp-utils admesh ffmpeg python3-meshio
clang libclang-rt-14-dev
xvfb xauth x11-utils xdotool imagemagick openbox
xdg-utils shared-mime-info desktop-file-utils
fonts-dejavu-core adwaita-icon-theme
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "install-deps: missing packages:$missing" >&2
  echo "install-deps: run as root or install sudo" >&2
  exit 1
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
