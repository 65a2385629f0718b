#!/usr/bin/env bash
# Runs a test program on a private X server and a private D-Bus session bus, both started here, as a scratch user,
# and stopped after, so that nothing of the machine's own session is reached.
# Exit status: the program's; 77 (skipped) when Xvfb is not installed.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb not installed: skipped"; exit 77; }
source "$(dirname "$0")/../support/virtual_desktop.sh"
trap vd_stop EXIT
vd_start || exit 1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# A scratch user in the desktop's folder, never the real one's home: cases run side by side.
export HOME="$VD_DIR/home" XDG_CONFIG_HOME="$VD_DIR/config" XDG_DATA_HOME="$VD_DIR/data" XDG_CACHE_HOME="$VD_DIR/cache" \
  XDG_RUNTIME_DIR="$VD_DIR/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
# Qt wants a UTF-8 locale and warns when it has to pick one itself; the caller may set none.
export LC_ALL=C.UTF-8
QT_QPA_PLATFORM=xcb dbus-run-session -- "$@"
