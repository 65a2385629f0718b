#!/usr/bin/env bash
# The session's end reaches both instances: only the first, which owns the icon, runs Auto. The second one
# (showing only the options) ends with status 0 without emptying, so the Trash is emptied once.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/../e2e/lib.sh"
e2e_start_session
e2e_write_settings Auto=1 Splash=1
e2e_seed_trash 3
seeded=$(e2e_trash_count)

e2e_start_purgo
first=$PURGO_PID
e2e_wait "the tray icon" e2e_tray_icon
e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH
e2e_start_purgo
second=$PURGO_PID
e2e_wait "the second instance's options" e2e_window $E2E_OPTIONS

kill -TERM "$second"
e2e_wait_exit "$second"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the second instance ended with status $E2E_STATUS"
[ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "the second instance emptied the trash at the session's end"
e2e_running "$first" || e2e_fail "the first instance ended too"

kill -TERM "$first"
e2e_wait_exit "$first"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the first instance ended with status $E2E_STATUS"
e2e_trash_empty || e2e_fail "the first instance left $(e2e_trash_count) trash entries"
! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "${E2E_SCRATCH}/purgo.log" || e2e_fail "a sanitizer report"
echo PASS
