#!/usr/bin/env bash
# Two sessions of one user at once (a local seat and a remote desktop: one home, one runtime folder, two displays):
# each session has an instance of its own with its icon, and with "Auto" ticked the end of each session empties the
# Trash, the first one's end leaving the second session's instance in place.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session
# The first session's desktop is the one e2e_start_session made; the second one's is made beside it.
A=("$VD_DIR" "$VD_XVFB_PID" "$VD_TRAY_PID" "$DISPLAY")
VD_DIR="" VD_XVFB_PID="" VD_TRAY_PID=""
vd_start --tray || e2e_fail "no second virtual desktop"
B=("$VD_DIR" "$VD_XVFB_PID" "$VD_TRAY_PID" "$DISPLAY")
use_desktop() {  # A or B: that desktop's display and processes are the current ones
  local -n d=$1
  VD_DIR=${d[0]} VD_XVFB_PID=${d[1]} VD_TRAY_PID=${d[2]} DISPLAY=${d[3]}
}
stop_desktops() { use_desktop B; vd_stop; use_desktop A; }
trap 'stop_desktops; e2e_cleanup' EXIT

e2e_write_settings Auto=1 Kibbo=1 Splash=1
declare -A pid
for session in A B; do
  use_desktop $session
  e2e_start_purgo
  pid[$session]=$PURGO_PID
  e2e_wait "session $session: the tray icon" e2e_tray_icon
done
for session in A B; do
  use_desktop $session
  e2e_no_window $E2E_OPTIONS || e2e_fail "session $session: an options dialog in place of an instance of its own"
done

# Each session ends by its display going away; each one's instance empties what is in the Trash then.
for session in A B; do
  e2e_seed_trash 2
  use_desktop $session
  vd_stop
  e2e_wait_exit "${pid[$session]}"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "session $session: exit status $E2E_STATUS at its end"
  e2e_trash_empty || e2e_fail "session $session: $(e2e_trash_count) trash entries left at its end"
  if [ $session = A ]; then
    use_desktop B
    e2e_running "${pid[B]}" || e2e_fail "the first session's end ended the second session's instance"
    e2e_tray_icon >/dev/null || e2e_fail "the first session's end took the second session's icon"
  fi
  e2e_log "session $session ended and emptied: ok"
done
echo PASS
