#!/usr/bin/env bash
# A logout of a real session manager (xfce4-session, or gnome-session in its builtin mode) on the test's own
# display and bus: with "Auto" ticked the Trash is emptied, without it not; either way the program ends with
# status 0 and no sanitizer report. PURGO_LOGOUT_FILES=N (optional) also times the logout of a session whose
# Trash holds N files.
# Usage: session_logout.sh PURGO xfce|gnome CANCEL-CLIENT
set -euo pipefail
PURGO=$(realpath "$1")
KIND=$2
CANCEL_CLIENT=$(realpath "$3")
source "$(dirname "$0")/../e2e/lib.sh"
case $KIND in
  xfce) MANAGER=(xfce4-session) LOGOUT=(xfce4-session-logout --logout --fast) ;;
  # Its session holds nothing but the program; it needs a system bus, where logind is stood in for.
  gnome) MANAGER=(/usr/libexec/gnome-session-binary --builtin --session=purgo-test)
         LOGOUT=(gnome-session-quit --logout --no-prompt) ;;
esac
command -v "${MANAGER[0]}" >/dev/null || { echo "${MANAGER[0]} not installed: skipped"; exit 77; }
e2e_start_session

if [ "$KIND" = gnome ]; then
  mkdir -p "$XDG_CONFIG_HOME/gnome-session/sessions"
  printf '[GNOME Session]\nName=Purgo test\nRequiredComponents=\n' >"$XDG_CONFIG_HOME/gnome-session/sessions/purgo-test.session"
  dbus-daemon --session --nofork --print-address=3 3>"${E2E_SCRATCH}/system-bus" 2>"${E2E_SCRATCH}/system-dbus.log" &
  E2E_PIDS+=($!)
  e2e_wait "the stand-in system bus" test -s "${E2E_SCRATCH}/system-bus"
  export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "${E2E_SCRATCH}/system-bus")
  /usr/bin/python3 -m dbusmock --system --template logind 2>>"${E2E_SCRATCH}/mock.log" &
  E2E_PIDS+=($!)
  e2e_wait "the stand-in logind" gdbus call --system -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetNameOwner org.freedesktop.login1
fi

# session_start: the session manager on this display; SESSION_MANAGER points at its socket (named after its process).
session_start() {
  # A session manager already named in the environment would make it refuse to start.
  env -u SESSION_MANAGER "${MANAGER[@]}" >>"${E2E_SCRATCH}/manager.log" 2>&1 &
  SESSION_PID=$!
  E2E_PIDS+=($SESSION_PID)
  e2e_wait "${MANAGER[0]} to listen" test -S "/tmp/.ICE-unix/$SESSION_PID"
  export SESSION_MANAGER="local/$(hostname):@/tmp/.ICE-unix/$SESSION_PID,unix/$(hostname):/tmp/.ICE-unix/$SESSION_PID"
}
e2e_fail_details() { echo "--- ${MANAGER[0]}"; tail -n 30 "${E2E_SCRATCH}/manager.log"; }

logout_case() {  # logout_case AUTO EMPTIED [BIG]
  local auto=$1 emptied=$2 big=${3:-}
  session_start
  e2e_write_settings "Auto=$auto" Splash=0
  if [ -n "$big" ]; then e2e_seed_big_trash "$big"; else e2e_seed_trash 3; fi
  local seeded
  seeded=$(e2e_trash_count)
  : >"${E2E_SCRATCH}/purgo.log"
  e2e_start_purgo
  # The program joined the session while it started (Qt registers as the application is made).
  e2e_wait "the tray icon" e2e_tray_icon
  local started=$SECONDS
  "${LOGOUT[@]}"
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "Auto=$auto: exit status $E2E_STATUS after the logout"
  e2e_wait "${MANAGER[0]} to end" e2e_ended "$SESSION_PID"
  [ -z "$big" ] || e2e_log "$KIND: a logout with $big files in the Trash took $((SECONDS - started)) s"
  if [ "$emptied" = yes ]; then
    e2e_trash_empty || e2e_fail "Auto=$auto: $(e2e_trash_count) trash entries left after the logout"
  else
    [ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "Auto=$auto: the logout emptied the trash"
  fi
  ! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "${E2E_SCRATCH}/purgo.log" || e2e_fail "Auto=$auto: a sanitizer report"
  e2e_log "$KIND logout with Auto=$auto: ok"
}

# cancelled_case: a client of the session cancels the logout at its question; the Trash and the program stay as
# they were, and the next logout (without that client) ends the session as usual.
cancelled_case() {
  session_start
  coproc CANCELLER { exec "$CANCEL_CLIENT" 2>>"${E2E_SCRATCH}/canceller.log"; }
  E2E_PIDS+=($CANCELLER_PID)
  local line
  read -t "$E2E_TIMEOUT" -r line <&"${CANCELLER[0]}" && [ "$line" = joined ] || e2e_fail "the cancelling client never joined"
  e2e_write_settings Auto=1 Splash=1
  e2e_seed_trash 3
  local seeded
  seeded=$(e2e_trash_count)
  : >"${E2E_SCRATCH}/purgo.log"
  e2e_start_purgo
  e2e_wait "the tray icon" e2e_tray_icon
  "${LOGOUT[@]}"
  read -t "$E2E_TIMEOUT" -r line <&"${CANCELLER[0]}" && [ "$line" = cancelled ] || e2e_fail "the logout never reached its question"
  e2e_running "$SESSION_PID" || e2e_fail "the cancelled logout ended the session"
  e2e_running "$PURGO_PID" || e2e_fail "the cancelled logout ended the program"
  [ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "the cancelled logout emptied the trash"
  e2e_tray_icon >/dev/null || e2e_fail "the icon went at the cancelled logout"
  exec {CANCELLER[1]}>&-  # the client leaves the session
  e2e_wait "the cancelling client to leave" e2e_ended "$CANCELLER_PID"
  "${LOGOUT[@]}"
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "after a cancelled logout: exit status $E2E_STATUS"
  e2e_trash_empty || e2e_fail "the logout after a cancelled one left $(e2e_trash_count) trash entries"
  e2e_wait "${MANAGER[0]} to end" e2e_ended "$SESSION_PID"
  e2e_log "$KIND: a cancelled logout, then a logout: ok"
}

logout_case 1 yes
logout_case 0 no
cancelled_case
[ -z "${PURGO_LOGOUT_FILES:-}" ] || logout_case 1 yes "$PURGO_LOGOUT_FILES"
echo PASS
