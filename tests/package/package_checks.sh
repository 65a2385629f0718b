#!/usr/bin/env bash
# The Debian package: named by the one version, holds every file it should, depends on what
# the binary links to and recommends the sound; lintian finds no error; the desktop entries and
# the AppStream metainfo pass their validators.
# Usage: package_checks.sh PACKAGE.deb VERSION
set -euo pipefail
deb=$(realpath "$1")
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d /tmp/purgo-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

[ "$(basename "$deb")" = "purgo_${version}_amd64.deb" ] || fail "the package is named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6dbus6 libcanberra0 libxcb1 libc6 libstdc++6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "sound-theme-freedesktop, libcanberra-pulse" ] ||
  fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"

dpkg-deb -x "$deb" "$scratch/root"
for f in usr/bin/purgo usr/libexec/purgo/purgo-trash-worker usr/share/applications/purgo.desktop etc/xdg/autostart/purgo.desktop \
    usr/share/icons/hicolor/16x16/apps/purgo.png usr/share/icons/hicolor/32x32/apps/purgo.png \
    usr/share/icons/hicolor/scalable/apps/purgo.svg usr/share/man/man1/purgo.1.gz \
    usr/share/doc/purgo/copyright usr/share/doc/purgo/changelog.gz; do
  [ -f "$scratch/root/$f" ] || fail "the package lacks /$f"
done
metainfo=$(find "$scratch/root/usr/share/metainfo" -name '*.metainfo.xml' | head -n1)
[ -n "$metainfo" ] || fail "the package has no AppStream metainfo"
man -l "$scratch/root/usr/share/man/man1/purgo.1.gz" 2>&1 >/dev/null | grep . && fail "the manual page has faults"

desktop-file-validate "$scratch/root/usr/share/applications/purgo.desktop" || fail "menu entry"
desktop-file-validate "$scratch/root/etc/xdg/autostart/purgo.desktop" || fail "autostart entry"
appstreamcli validate --no-net "$metainfo" || fail "AppStream metainfo"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
echo PASS
