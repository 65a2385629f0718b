#!/usr/bin/env bash
# The product's web page opens through the desktop's handler (xdg-open; a stand-in here
# that writes down what it was asked to open): from the splash picture, which hides the
# splash, and from the options dialog's link, which hides the dialog.
set -euo pipefail
PURGO=$(realpath "$1")
PAGE=$2
source "$(dirname "$0")/lib.sh"
e2e_start_session
mkdir -p "${E2E_SCRATCH}/bin"
opened="${E2E_SCRATCH}/opened"
printf '#!/bin/sh\necho "$1" >>"%s"\n' "$opened" >"${E2E_SCRATCH}/bin/xdg-open"
chmod +x "${E2E_SCRATCH}/bin/xdg-open"
export PATH="${E2E_SCRATCH}/bin:$PATH"
opened_times() { [ "$(grep -c -x -F "$PAGE" "$opened" 2>/dev/null)" = "$1" ]; }

# The splash shows for a few seconds only: when it went before it could be clicked (a busy machine),
# the program is started again.
for attempt in 1 2 3 4 5; do
  e2e_start_purgo
  e2e_wait "the splash window" e2e_window $E2E_SPLASH
  e2e_click_splash 1 $(control_point Form1.Picture2) && break  # the splash picture's middle, clear of the icon box
  [ "$attempt" -lt 5 ] || e2e_fail "the splash went each time before it could be clicked"
  e2e_log "the splash went before it could be clicked; starting again"
  kill "$PURGO_PID"
  e2e_wait_exit "$PURGO_PID"
done
e2e_wait "the splash to hide" e2e_no_window $E2E_SPLASH
e2e_wait "the page opened from the splash" opened_times 1

e2e_wait "the tray icon" e2e_tray_icon
e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
e2e_click_control "$(e2e_window $E2E_OPTIONS)" Label1  # the link under the boxes
e2e_wait "the dialog to hide" e2e_no_window $E2E_OPTIONS
e2e_wait "the page opened from the link" opened_times 2
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
