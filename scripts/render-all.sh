#!/bin/sh
# Renders every sample and example through qurve-render in every style and
# writes the listings, vertex and point files beside the pictures, so that two
# builds can be compared file by file: scripts/render-all.sh build out-a, then
# the same with another build and `diff -r out-a out-b`.
set -eu
BUILD=${1:?usage: render-all.sh BUILD OUTDIR}
OUT=${2:?usage: render-all.sh BUILD OUTDIR}
R="$BUILD/tools/render/qurve-render"
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$OUT"
export QT_QPA_PLATFORM=offscreen

render_one() { # name, then the arguments that choose the formula
  name=$1; shift
  "$R" "$@" --listing > "$OUT/$name.listing" 2>&1 || true
  "$R" "$@" --vertices "$OUT/$name.vertices" --points "$OUT/$name.points" > /dev/null 2>&1 || true
  for style in wire hidden shaded; do
    "$R" "$@" --style $style -o "$OUT/$name-$style.png" > /dev/null 2>&1 || true
    "$R" "$@" --style $style --fit --axis-values -o "$OUT/$name-$style-fit.png" > /dev/null 2>&1 || true
    "$R" "$@" --style $style -o "$OUT/$name-$style.svg" > /dev/null 2>&1 || true
  done
}

for s in bridge sine3d atan; do render_one "sample-$s" --sample $s; done
for f in "$ROOT"/examples/*.fun; do render_one "$(basename "$f" .fun)" "$f"; done
"$R" "$ROOT/examples/waves.fun" --frames 0:5 -o "$OUT/waves-anim.gif" > /dev/null 2>&1 || true
echo "render-all: $(ls "$OUT" | wc -l) files in $OUT"
