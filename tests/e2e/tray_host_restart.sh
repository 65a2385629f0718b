#!/usr/bin/env bash
# The icon docks as soon as a tray host appears, and again when the host is restarted.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session --no-tray
e2e_write_settings Splash=1

e2e_start_purgo
e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH
e2e_start_tray
e2e_wait "the icon in the first tray host" e2e_tray_icon
for round in 1 2; do
  e2e_stop_tray
  e2e_wait "the tray host to go" bash -c '! xdotool search --classname "^panel$"'
  e2e_start_tray
  e2e_wait "the icon in restarted tray host $round" e2e_tray_icon
done
# The docked icon still works: a right click opens the options.
e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
echo PASS
