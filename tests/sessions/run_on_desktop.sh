#!/usr/bin/env bash
# Runs a test program on a private X server with a tray host and a private D-Bus session bus,
# all started here and stopped after. Exit status: the program's; 77 (skipped) without Xvfb.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb not installed: skipped"; exit 77; }
source "$(dirname "$0")/../support/virtual_desktop.sh"
trap vd_stop EXIT
vd_start --tray || exit 1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$VD_DIR/no-system-bus"  # never the machine's logind
QT_QPA_PLATFORM=xcb dbus-run-session -- "$@"
