#!/usr/bin/env bash
# The session ends by taking the display away (no session manager, LXQt, a killed X server): the program
# empties the Trash when "Auto" is ticked, without a window, and ends with status 0 and no sanitizer report.
# An emptying already under way then (a click on the icon, or the program's own at SIGTERM) is let finish,
# and no other starts.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/../e2e/lib.sh"
e2e_start_session

#      Auto  Kibbo  trash emptied
cases=("1    0      yes"
       "1    1      yes"
       "0    0      no")
for c in "${cases[@]}"; do
  read -r auto kibbo emptied <<<"$c"
  [ -n "$VD_XVFB_PID" ] || vd_start --tray || e2e_fail "no virtual desktop"
  e2e_write_settings "Auto=$auto" "Kibbo=$kibbo" Splash=0
  e2e_seed_trash 3
  seeded=$(e2e_trash_count)
  : >"${E2E_SCRATCH}/purgo.log"
  e2e_start_purgo
  e2e_wait "the tray icon" e2e_tray_icon
  # The X server goes, as at the end of a session without a session manager.
  vd_stop
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "Auto=$auto Kibbo=$kibbo: exit status $E2E_STATUS after the display went"
  if [ "$emptied" = yes ]; then
    e2e_trash_empty || e2e_fail "Auto=$auto Kibbo=$kibbo: $(e2e_trash_count) trash entries left"
  else
    [ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "Auto=0: the trash was emptied"
  fi
  ! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "${E2E_SCRATCH}/purgo.log" ||
    e2e_fail "Auto=$auto Kibbo=$kibbo: a sanitizer report"
  e2e_log "display lost with Auto=$auto Kibbo=$kibbo: ok"
done

# Logging rules that silence Qt's warnings (the announcement of the loss among them) change nothing of the ending, and
# what they silence stays unprinted.
for rules in '*.warning=false' 'default.warning=false'; do
  [ -n "$VD_XVFB_PID" ] || vd_start --tray || e2e_fail "no virtual desktop"
  e2e_write_settings Auto=1 Kibbo=0 Splash=1
  e2e_seed_trash 3
  : >"${E2E_SCRATCH}/purgo.log"
  QT_LOGGING_RULES=$rules e2e_start_purgo
  e2e_wait "the tray icon" e2e_tray_icon
  vd_stop
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "rules $rules: exit status $E2E_STATUS after the display went"
  e2e_trash_empty || e2e_fail "rules $rules: $(e2e_trash_count) trash entries left"
  ! grep -q 'The X11 connection broke' "${E2E_SCRATCH}/purgo.log" || e2e_fail "rules $rules: a silenced warning printed"
  e2e_log "display lost with QT_LOGGING_RULES=$rules: ok"
done

click_icon() { e2e_click "$(e2e_tray_icon)" 1; }
terminate() { kill -TERM "$PURGO_PID"; }
# On a fast machine the emptying may be over before its window is seen.
progress_or_over() { e2e_window $E2E_PROGRESS || e2e_trash_empty; }

#       emptying started by   Auto  Kibbo
cases=("click_icon            0     1"
       "terminate             1     0")
for c in "${cases[@]}"; do
  read -r how auto kibbo <<<"$c"
  [ -n "$VD_XVFB_PID" ] || vd_start --tray || e2e_fail "no virtual desktop"
  e2e_write_settings "Auto=$auto" "Kibbo=$kibbo" Splash=1
  e2e_seed_big_trash 150000
  : >"${E2E_SCRATCH}/purgo.log"
  e2e_start_purgo
  e2e_wait "the tray icon" e2e_tray_icon
  $how
  e2e_wait "$how: the progress window" progress_or_over
  vd_stop
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$how: exit status $E2E_STATUS after the display went during the emptying"
  e2e_trash_empty || e2e_fail "$how: $(e2e_trash_count) trash entries left after the display went during the emptying"
  ! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "${E2E_SCRATCH}/purgo.log" || e2e_fail "$how: a sanitizer report"
  e2e_log "display lost during the emptying after $how: ok"
done
echo PASS
