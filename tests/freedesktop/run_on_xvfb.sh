#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb, any free display number) and stops the server after.
# Exit status: the program's; 77 (skipped) when Xvfb is not installed.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb not installed: skipped"; exit 77; }
program=$1
shift
scratch=$(mktemp -d /tmp/purgo-xvfb.XXXXXX)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -dpi 96 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start"; cat "$scratch/xvfb.log"; exit 1; }
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
DISPLAY=":$(head -n1 "$scratch/display")" QT_QPA_PLATFORM=xcb "$program" "$@"
