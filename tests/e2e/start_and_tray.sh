#!/usr/bin/env bash
# A first start: the icon docks in the tray host with its tip, the splash window shows
# (its layout's size at 96 dpi) and goes after its time; the process lives on.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session

# The splash cannot be moved: moved from outside (as a window manager would on a title-bar drag), it goes back.
# The move back is caught as the server reports it, so a splash that goes a moment later still counts; only
# a splash that went before it could be moved (a busy machine) makes the check start again.
# splash_moved_back: succeeds when the moved splash was put back in its place, fails when it went first.
splash_moved_back() {
  local splash place hex
  # Listening first: an unmap from then on is seen, so the splash is known to be up when it is moved.
  vd_watch_root substructure || e2e_fail "cannot watch the screen"
  # The program is held still while the splash is found and moved, so its time cannot run out in between.
  kill -STOP "$PURGO_PID"
  if ! splash=$(e2e_window $E2E_SPLASH) || ! place=$(e2e_position "$splash") ||
     ! xdotool windowmove "$splash" 10 10 2>/dev/null; then
    kill -CONT "$PURGO_PID"
    e2e_log "the splash went before it was moved"
    vd_watch_end
    return 1
  fi
  kill -CONT "$PURGO_PID"
  hex=$(printf '0x%x' "$splash")
  # xev gives each event's window and geometry on the line after the event's name.
  while vd_watch_line; do
    case "$VD_WATCH_LINE" in
      *"window $hex, ($place),"*) vd_watch_end; return 0 ;;
      *"window $hex, from_configure"*)
        e2e_log "the splash was unmapped before it went back"
        vd_watch_end
        return 1
        ;;
    esac
  done
  e2e_fail "timed out waiting for: the splash to go back to $place"
}
for attempt in 1 2 3 4 5; do
  e2e_start_purgo
  e2e_wait "the splash window" e2e_window $E2E_SPLASH
  splash_moved_back && break
  [ "$attempt" -lt 5 ] || e2e_fail "the splash never went back to its place while it showed"
  e2e_log "starting again"
  kill "$PURGO_PID"
  e2e_wait_exit "$PURGO_PID"
done
e2e_wait "the tray icon" e2e_tray_icon

# The tip: hovering the icon opens a tooltip window of the program. The tip may go again after
# a moment, so each window mapped from then on is caught as it appears: the program is frozen
# while it is looked at. A tip that went before it could be caught, or that never came (the
# hover landed while the machine was too busy), is asked for again by a new hover.
icon=$(e2e_tray_icon)
vd_watch_root substructure || e2e_fail "cannot watch the screen"
hover_icon() {
  xdotool mousemove --sync 0 0
  e2e_point_at "$icon" 4 4
  e2e_point_at "$icon"
}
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
for hover in 1 2 3 4 5; do
  hover_icon
  VD_TIMEOUT=30 vd_watch_for "MapNotify event*" "$PURGO_PID" || continue
  kill -STOP "$PURGO_PID"
  capture_tooltip || true
  kill -CONT "$PURGO_PID"
  [ ! -s "${E2E_SCRATCH}/tooltip.png" ] || break
done
[ -s "${E2E_SCRATCH}/tooltip.png" ] || e2e_fail "the icon's tooltip never showed on 5 hovers"
vd_watch_end
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}/tooltip.png" "$E2E_ARTIFACTS/"; fi

e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH
e2e_running "$PURGO_PID" || e2e_fail "the program ended after its splash"
e2e_tray_icon >/dev/null || e2e_fail "the icon went with the splash"
echo PASS
