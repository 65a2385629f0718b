#!/usr/bin/env bash
# Logging out of an X session manager (our own, xsmp_manager): the question changes nothing, a logout
# cancelled after it leaves the Trash and the program as they were, and Die ends the program with status 0,
# emptying the Trash exactly when "Auto" is ticked, under the notice when "Kibbo" is not.
set -euo pipefail
PURGO=$(realpath "$1")
MANAGER=$(realpath "$2")
source "$(dirname "$0")/../e2e/lib.sh"
e2e_start_session

coproc SM { exec "$MANAGER" 2>>"${E2E_SCRATCH}/manager.log"; }
E2E_PIDS+=($SM_PID)
# sm_expect LINE: reads the manager's reports until LINE; fails at a hang, when it ends, or when the program leaves first.
sm_expect() {
  local line
  while IFS= read -t "$E2E_TIMEOUT" -r line <&"${SM[0]}"; do
    e2e_log "session manager: $line"
    case "$line" in
      $1) REPLY_LINE=$line; return 0 ;;
      gone) e2e_fail "the program left the session while the session manager waited for: $1" ;;
    esac
  done
  e2e_fail "the session manager never said: $1"
}
sm_order() { echo "$1" >&"${SM[1]}"; }
sm_expect 'SESSION_MANAGER=*'
export SESSION_MANAGER=${REPLY_LINE#SESSION_MANAGER=}

# notice_or_end: true once the notice is up (NOTICE_SEEN=1) or the program has ended.
notice_or_end() {
  if e2e_window $E2E_NOTICE; then NOTICE_SEEN=1; return 0; fi
  e2e_ended "$PURGO_PID"
}

no_sanitizer_report() { ! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "${E2E_SCRATCH}/purgo.log"; }

# With Splash=1 the splash goes at once and only the hidden first window hears the end.
# Auto=1: a big trashed folder keeps the notice up while the Trash is emptied, long enough to be seen.
for c in "1 1" "0 0"; do
  read -r auto splash <<<"$c"
  e2e_write_settings "Auto=$auto" "Splash=$splash" Kibbo=0
  e2e_seed_trash 3
  [ "$auto" = 0 ] || e2e_seed_big_trash 40000
  seeded=$(e2e_trash_count)
  e2e_start_purgo
  sm_expect registered
  e2e_wait "the tray icon" e2e_tray_icon

  # The question, then a cancel: nothing happens.
  sm_order logout
  sm_expect saved
  sm_order cancel
  e2e_running "$PURGO_PID" || e2e_fail "Auto=$auto: the program ended at the logout's question"
  [ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "Auto=$auto: the logout's question emptied the trash"
  e2e_tray_icon >/dev/null || e2e_fail "Auto=$auto: the icon went at the logout's question"
  # Still the program it was: a click on its icon still reaches it (the options come up).
  e2e_click "$(e2e_tray_icon)" 3
  e2e_wait "the options after a cancelled logout" e2e_window $E2E_OPTIONS
  xdotool key Return  # the default button hides the options
  e2e_wait "the options to close" e2e_no_window $E2E_OPTIONS

  # The logout again, to the end.
  sm_order logout
  sm_expect saved
  sm_order die
  NOTICE_SEEN=""
  [ "$auto" = 0 ] || e2e_wait "the notice at Die" notice_or_end
  sm_expect gone
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "Auto=$auto: exit status $E2E_STATUS after Die"
  e2e_wait "the icon to go" e2e_no_tray_icon
  if [ "$auto" = 1 ]; then
    e2e_trash_empty || e2e_fail "Auto=1: $(e2e_trash_count) trash entries left after the logout"
    [ -n "$NOTICE_SEEN" ] || e2e_fail "Auto=1 Kibbo=0: no notice while the logout emptied the trash"
  else
    [ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "Auto=0: the logout emptied the trash"
  fi
  no_sanitizer_report || e2e_fail "Auto=$auto: a sanitizer report"
  e2e_log "logout with Auto=$auto: ok"
done
echo PASS
