#!/usr/bin/env bash
# Runs a test program on a private X server with a tray host and a private D-Bus session bus,
# all started here and stopped after. Exit status: the program's; 77 (skipped) without Xvfb.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb not installed: skipped"; exit 77; }
source "$(dirname "$0")/../support/virtual_desktop.sh"
trap vd_stop EXIT
vd_start --tray || exit 1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
# A scratch user in the desktop's folder, never the real one's home: cases run side by side.
export HOME="$VD_DIR/home" XDG_CONFIG_HOME="$VD_DIR/config" XDG_DATA_HOME="$VD_DIR/data" XDG_CACHE_HOME="$VD_DIR/cache" \
  XDG_RUNTIME_DIR="$VD_DIR/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$VD_DIR/no-system-bus"  # never the machine's logind
QT_QPA_PLATFORM=xcb dbus-run-session -- "$@"
