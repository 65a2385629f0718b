#!/usr/bin/env bash
# A press on the splash's icon picture held while the pointer goes 513 or 516 pixels to the right is
# a drag, not a tray message: it neither empties the trash nor opens the options.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session
e2e_seed_trash 3

# drag_from_icon_picture DISTANCE: presses the left button on the icon picture's left edge (24, 30 client
# pixels), moves the pointer DISTANCE pixels to the right and lets go, all while the program is held still,
# so the whole drag is queued for the splash even on a busy machine.
drag_from_icon_picture() {
  local splash info x y status=0
  kill -STOP "$PURGO_PID"
  if splash=$(e2e_window $E2E_SPLASH); then
    info=$(xwininfo -id "$splash")
    x=$(awk '/Absolute upper-left X:/ {print $4 + 24}' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ {print $4 + 30}' <<<"$info")
    xdotool mousemove --sync "$x" "$y" mousedown 1 mousemove --sync $((x + $1)) "$y" mouseup 1 || status=1
  else
    status=1
  fi
  kill -CONT "$PURGO_PID"
  return $status
}

# Each drag is followed by a click on the tray icon; the program handles the two in order, so once the
# click's effect (or the drag's) is seen, the drag's would have been too.
options_or_empty() { e2e_window $E2E_OPTIONS || e2e_trash_empty; }
e2e_start_purgo
e2e_wait "the splash window" e2e_window $E2E_SPLASH
e2e_wait "the tray icon" e2e_tray_icon
drag_from_icon_picture 513 || e2e_fail "the splash went before the drag"
e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog" options_or_empty
e2e_trash_empty && e2e_fail "a drag of 513 pixels emptied the trash"
e2e_window $E2E_OPTIONS >/dev/null || e2e_fail "no options dialog"
e2e_cleanup

e2e_start_session
e2e_seed_trash 3
e2e_start_purgo
e2e_wait "the splash window" e2e_window $E2E_SPLASH
e2e_wait "the tray icon" e2e_tray_icon
drag_from_icon_picture 516 || e2e_fail "the splash went before the drag"
e2e_click "$(e2e_tray_icon)" 1
e2e_wait "the trash to be emptied" options_or_empty
e2e_wait "the trash to be emptied" e2e_trash_empty
e2e_no_window $E2E_OPTIONS || e2e_fail "a drag of 516 pixels opened the options"
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
