#!/usr/bin/env bash
# Runs a test program on a private X server and a private D-Bus session bus, both started here
# and stopped after, so that nothing of the machine's own session is reached.
# Exit status: the program's; 77 (skipped) when Xvfb is not installed.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb not installed: skipped"; exit 77; }
source "$(dirname "$0")/../support/virtual_desktop.sh"
trap vd_stop EXIT
vd_start || exit 1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# Qt wants a UTF-8 locale and warns when it has to pick one itself; the caller may set none.
export LC_ALL=C.UTF-8
QT_QPA_PLATFORM=xcb dbus-run-session -- "$@"
