#!/usr/bin/env bash
# Installs the build into a private prefix and checks the desktop program's files: the
# programs find the recorder library there, answer --version and --help without a
# display, and the desktop entry and icons are where the desktop looks for them.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/snapvane-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/snapvane bin/snapvane-cli lib/libzav_sv.so include/zav_sv/ZavSv.h \
         share/applications/snapvane.desktop; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/snapvane.png"
  [ "$(/usr/bin/identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $size"
done
ldd "$prefix/bin/snapvane" | grep -q "libzav_sv.so => $prefix/bin/../lib/" ||
  fail "snapvane does not find the installed recorder library"
# No display: both answers come before anything graphical starts.
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/snapvane" --version | grep -qx "snapvane [0-9.]*" ||
  fail "--version"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/snapvane" --help | grep -q "^Usage: snapvane \[FILE\]" ||
  fail "--help"
desktop-file-validate "$prefix/share/applications/snapvane.desktop" || fail "desktop entry"
grep -q "^MimeType=.*image/tiff;" "$prefix/share/applications/snapvane.desktop" || fail "mime types"
echo "install: all checks passed"
