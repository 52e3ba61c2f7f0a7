#!/bin/sh
# Starts the desktop program from the build tree. Without a display it says
# so and renders the three sample surfaces to PNG files instead.
set -eu
BUILD=${1:-build}

if [ -x "$BUILD/shell/qurve" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD/shell/qurve"
fi

if [ ! -x "$BUILD/shell/qurve" ]; then
  echo "The desktop program is not built yet; see README.md."
else
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): cannot open the window."
fi

if [ -x "$BUILD/tools/render/qurve-render" ]; then
  out="$BUILD/samples"
  mkdir -p "$out"
  for s in bridge sine3d atan; do
    "$BUILD/tools/render/qurve-render" --sample "$s" -o "$out/$s.png"
  done
  echo "Rendered the sample surfaces instead: $out/bridge.png $out/sine3d.png $out/atan.png"
fi
