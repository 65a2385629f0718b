#!/usr/bin/env bash
# The desktop's session services on D-Bus, with python-dbusmock standing in for them: GNOME's session manager
# (the question is answered at once and changes nothing, a cancel leaves everything as it was, EndSession runs
# Auto and is answered, the program ends with status 0) and logind (a delay inhibitor for shutdown, held while
# the program runs; PrepareForShutdown runs Auto; the inhibitor goes with the program).
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/../e2e/lib.sh"
e2e_start_session

# A second private bus stands in for the system bus.
dbus-daemon --session --nofork --print-address=3 3>"${E2E_SCRATCH}/system-bus" 2>"${E2E_SCRATCH}/system-dbus.log" &
E2E_PIDS+=($!)
e2e_wait "the stand-in system bus" test -s "${E2E_SCRATCH}/system-bus"
export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "${E2E_SCRATCH}/system-bus")

GNOME=org.gnome.SessionManager
CLIENT=/org/gnome/SessionManager/Client1
LOG="${E2E_SCRATCH}/gnome-calls.log"
mock() { gdbus call "$@" >/dev/null; }
has_name() { gdbus call --"$1" -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner "$2" | grep -q true; }

start_gnome_mock() {
  /usr/bin/python3 -m dbusmock --session -l "$LOG" $GNOME /org/gnome/SessionManager $GNOME 2>>"${E2E_SCRATCH}/mock.log" &
  GNOME_MOCK_PID=$!
  E2E_PIDS+=($GNOME_MOCK_PID)
  e2e_wait "the stand-in GNOME session manager" has_name session $GNOME
  mock --session -d $GNOME -o /org/gnome/SessionManager -m org.freedesktop.DBus.Mock.AddMethod $GNOME RegisterClient \
    ss o "ret = dbus.ObjectPath('$CLIENT')"
  mock --session -d $GNOME -o /org/gnome/SessionManager -m org.freedesktop.DBus.Mock.AddObject $CLIENT \
    $GNOME.ClientPrivate '{}' "[('EndSessionResponse', 'bs', '', '')]"
}
gnome_signal() {
  mock --session -d $GNOME -o $CLIENT -m org.freedesktop.DBus.Mock.EmitSignal $GNOME.ClientPrivate "$@"
}
calls() { grep -ac "$1" "$LOG" || true; }
answers_are() { [ "$(calls EndSessionResponse)" -eq $((answered + $1)) ]; }

inhibitors() {
  gdbus call --system -d org.freedesktop.login1 -o /org/freedesktop/login1 -m org.freedesktop.login1.Manager.ListInhibitors
}
held() { inhibitors | grep -q "'shutdown', 'Purgo', '[^']*', 'delay'"; }
released() { ! inhibitors | grep -q Purgo; }

start() {  # start AUTO: the program with a seeded trash, its icon docked
  e2e_write_settings "Auto=$1" Splash=0
  e2e_seed_trash 3
  seeded=$(e2e_trash_count)
  e2e_start_purgo
  e2e_wait "the tray icon" e2e_tray_icon
}
ended_with() {  # ended_with WHAT EMPTIED
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$1: exit status $E2E_STATUS"
  if [ "$2" = yes ]; then
    e2e_trash_empty || e2e_fail "$1: $(e2e_trash_count) trash entries left"
  else
    [ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "$1: the trash was emptied"
  fi
  ! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "${E2E_SCRATCH}/purgo.log" || e2e_fail "$1: a sanitizer report"
  e2e_log "$1: ok"
}

# GNOME: the question, a cancel, then the end.
start_gnome_mock
for auto in 1 0; do
  answered=$(calls EndSessionResponse) registered=$(calls RegisterClient)
  start "$auto"
  e2e_wait "the program to register" test "$(calls RegisterClient)" -gt "$registered"
  gnome_signal QueryEndSession u '[<uint32 0>]'
  e2e_wait "the answer to the question" answers_are 1
  gnome_signal CancelEndSession '' '[]'
  e2e_running "$PURGO_PID" || e2e_fail "GNOME, Auto=$auto: the program ended at the question"
  [ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "GNOME, Auto=$auto: the question emptied the trash"
  gnome_signal QueryEndSession u '[<uint32 0>]'
  e2e_wait "the answer to the second question" answers_are 2
  gnome_signal EndSession u '[<uint32 0>]'
  [ "$auto" = 1 ] && emptied=yes || emptied=no
  ended_with "GNOME EndSession, Auto=$auto" $emptied
  answers_are 3 || e2e_fail "GNOME, Auto=$auto: EndSession was not answered"
done
kill "$GNOME_MOCK_PID"
wait "$GNOME_MOCK_PID" 2>/dev/null || true

# logind: a shutdown without a logout.
/usr/bin/python3 -m dbusmock --system --template logind 2>>"${E2E_SCRATCH}/mock.log" &
E2E_PIDS+=($!)
e2e_wait "the stand-in logind" has_name system org.freedesktop.login1
start 1
e2e_wait "the delay inhibitor" held
mock --system -d org.freedesktop.login1 -o /org/freedesktop/login1 -m org.freedesktop.DBus.Mock.EmitSignal \
  org.freedesktop.login1.Manager PrepareForShutdown b '[<true>]'
ended_with "logind PrepareForShutdown, Auto=1" yes
e2e_wait "the inhibitor to go" released
echo PASS
