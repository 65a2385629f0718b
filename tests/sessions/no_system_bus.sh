#!/usr/bin/env bash
# No system bus (a container, a chroot, a minimal machine): the program says so once, naming what is missing (logind's
# shutdown delay) and what still works, and runs as usual; nothing else it prints speaks of a bus.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/../e2e/lib.sh"
e2e_start_session  # points DBUS_SYSTEM_BUS_ADDRESS at a socket that is not there
e2e_write_settings Splash=1
e2e_start_purgo
e2e_wait "the tray icon" e2e_tray_icon
kill -TERM "$PURGO_PID"
e2e_wait_exit "$PURGO_PID"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after SIGTERM"
log="${E2E_SCRATCH}/purgo.log"
[ "$(grep -ci 'bus' "$log")" -eq 1 ] || e2e_fail "not one line about the bus"
grep -i 'bus' "$log" | grep -q 'no system bus.*shutdown delay from logind.*work' ||
  e2e_fail "the line does not say what is missing and what still works"
echo PASS
