#!/bin/sh
# Builds the Debian package from a finished build, unpacks it into a scratch
# root and starts the programs from there.
#   package_test.sh BUILD_DIR
set -eu
build=$1
for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$scratch"/out/*.deb)
root=$scratch/root
dpkg-deb -x "$deb" "$root"

for f in usr/bin/qurve usr/bin/qurve-render usr/share/applications/qurve.desktop \
         usr/share/mime/packages/qurve.xml usr/share/icons/hicolor/48x48/apps/qurve.png; do
  [ -e "$root/$f" ] || fail "package lacks /$f"
done
for module in qurve-video.so qurve-models.so; do
  [ -n "$(find "$root/usr/lib" -path "*/qurve/$module")" ] || fail "package lacks $module"
done
# The launcher must never shadow install(1).
[ ! -e "$root/usr/bin/install" ] || fail "package puts install on PATH"
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "Depends lacks the Qt libraries"
dpkg-deb -f "$deb" Depends | grep -q "qt6-qpa-plugins" || fail "Depends lacks qt6-qpa-plugins"
grep -qx "Exec=qurve %f" "$root/usr/share/applications/qurve.desktop" || fail "entry does not start qurve"

"$root/usr/bin/qurve-render" --sample sine3d -o "$scratch/sine3d.png" || fail "qurve-render"
[ -s "$scratch/sine3d.png" ] || fail "qurve-render wrote no picture"
# The video and model writers are modules the installed program finds
# beside itself.
"$root/usr/bin/qurve-render" --sample sine3d --turn 2 -o "$scratch/turn.mp4" || fail "no video"
"$root/usr/bin/qurve-render" --sample sine3d -o "$scratch/sine3d.obj" || fail "no OBJ model"
[ -s "$scratch/turn.mp4" ] && [ -s "$scratch/sine3d.obj" ] || fail "an empty video or model"

# The desktop program runs until it is ended: still running after a few
# seconds (timeout's 124) means it started.
set +e
HOME=$scratch XDG_CONFIG_HOME=$scratch/.config XDG_RUNTIME_DIR=$scratch \
  QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/qurve" >/dev/null 2>&1
code=$?
set -e
[ "$code" -eq 124 ] || fail "qurve ended with code $code at start"
echo "package ok: $(basename "$deb")"
