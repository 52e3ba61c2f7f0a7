#!/bin/sh
# Starts the desktop program from the build tree. Without a display it says
# so and renders the three sample surfaces to PNG files instead.
set -eu
BUILD=${1:-build}

# A display we can actually reach: Wayland, or an X server that answers.
has_display() {
  [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  [ -n "${DISPLAY:-}" ] || return 1
  command -v xdpyinfo >/dev/null 2>&1 || return 0
  xdpyinfo >/dev/null 2>&1
}

if [ -x "$BUILD/shell/qurve" ] && has_display; then
  exec "$BUILD/shell/qurve"
fi

if [ ! -x "$BUILD/shell/qurve" ]; then
  echo "The desktop program is not built yet; see README.md."
elif [ -n "${DISPLAY:-}" ]; then
  echo "No display: the X server at DISPLAY=$DISPLAY does not answer, so the window cannot open."
else
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): cannot open the window."
fi

if [ -x "$BUILD/tools/render/qurve-render" ]; then
  out="$(cd "$BUILD" && pwd)/samples"
  mkdir -p "$out"
  for s in bridge sine3d atan; do
    "$BUILD/tools/render/qurve-render" --sample "$s" -o "$out/$s.png"
  done
  echo "Rendered the sample surfaces instead: $out/bridge.png $out/sine3d.png $out/atan.png"
fi
