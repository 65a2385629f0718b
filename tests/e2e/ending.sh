#!/usr/bin/env bash
# The ways the first instance ends, with the trash emptied exactly when "Auto" is ticked:
# "&Unload Purgo" answered Yes, and SIGTERM or SIGHUP (the session's end).
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session

unload_from_dialog() {
  e2e_click "$(e2e_tray_icon)" 3
  e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
  e2e_click_control "$(e2e_window $E2E_OPTIONS)" Command3  # "&Unload Purgo"
  e2e_wait "the question" e2e_other_window
  e2e_window $E2E_OPTIONS >/dev/null && e2e_fail "the dialog stays up during the question"
  xdotool key Return  # Yes is the default answer
}
terminate() { kill -TERM "$PURGO_PID"; }
hang_up() { kill -HUP "$PURGO_PID"; }

#       how                  Auto  trash emptied
cases=("unload_from_dialog   1     yes"
       "terminate            1     yes"
       "hang_up              1     yes"
       "terminate            0     no")
for c in "${cases[@]}"; do
  read -r how auto emptied <<<"$c"
  e2e_write_settings "Auto=$auto" Splash=1
  e2e_seed_trash 3
  e2e_start_purgo
  e2e_wait "the tray icon" e2e_tray_icon
  e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH
  $how
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$how: exit status $E2E_STATUS"
  e2e_wait "$how: the icon to go" e2e_no_tray_icon
  if [ "$emptied" = yes ]; then
    e2e_trash_empty || e2e_fail "$how with Auto=$auto: $(e2e_trash_count) trash entries left"
  else
    [ "$(e2e_trash_count)" -gt 0 ] || e2e_fail "$how with Auto=$auto emptied the trash"
  fi
  e2e_log "$how with Auto=$auto: ok"
done
echo PASS
