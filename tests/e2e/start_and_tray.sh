#!/usr/bin/env bash
# A first start: the icon docks in the tray host with its tip, the splash window shows
# (312 x 218 client pixels at 96 dpi) and goes after its time; the process lives on.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session

# The splash cannot be moved: moved from outside (as a window manager would on a title-bar drag), it goes back.
# It shows for a few seconds only; when it went before the move could be seen undone (a busy machine),
# the check is made again on a new start.
back_or_gone() { e2e_position_is "$1" "$2" || ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
for attempt in 1 2 3; do
  e2e_start_purgo
  e2e_wait "the splash window" e2e_window $E2E_SPLASH
  splash=$(e2e_window $E2E_SPLASH)
  place=$(e2e_position "$splash")
  xdotool windowmove "$splash" 10 10
  e2e_wait "the splash back at $place (or gone)" back_or_gone "$splash" "$place"
  e2e_position_is "$splash" "$place" && break
  [ "$attempt" -lt 3 ] || e2e_fail "the splash never went back to $place while it showed"
  e2e_log "the splash went before it could go back; starting again"
  kill "$PURGO_PID"
  e2e_wait_exit "$PURGO_PID"
done
e2e_wait "the tray icon" e2e_tray_icon

# The tip: hovering the icon opens a tooltip window of the program. The tip may go again after
# a moment, so each window mapped from then on is caught as it appears: the program is frozen
# while it is looked at.
icon=$(e2e_tray_icon)
vd_watch_root substructure || e2e_fail "cannot watch the screen"
e2e_point_at "$icon" 4 4
e2e_point_at "$icon"
# Photographs the tooltip: a small, wide top-level window of the program (the tip is one line).
capture_tooltip() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^purgo$' 2>/dev/null); do
    xwininfo -children -id "$id" | grep -q "Parent window id: $(xwininfo -root | awk '/Window id:/ {print $4}') " || continue
    xwininfo -id "$id" | awk '/^  Height:/ {h=$2} /^  Width:/ {w=$2} END {exit !(w > 200 && h < 40)}' || continue
    import -window "$id" "${E2E_SCRATCH}/tooltip.png" && return 0
  done
  return 1
}
until [ -s "${E2E_SCRATCH}/tooltip.png" ]; do
  vd_watch_for "MapNotify event*" "$PURGO_PID" || e2e_fail "timed out waiting for: the icon's tooltip"
  kill -STOP "$PURGO_PID"
  capture_tooltip || true
  kill -CONT "$PURGO_PID"
done
vd_watch_end
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}/tooltip.png" "$E2E_ARTIFACTS/"; fi

e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH
e2e_running "$PURGO_PID" || e2e_fail "the program ended after its splash"
e2e_tray_icon >/dev/null || e2e_fail "the icon went with the splash"
echo PASS
