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

e2e_start_two_instances

kill -TERM "$E2E_SECOND"
e2e_wait_exit "$E2E_SECOND"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the second instance ended with status $E2E_STATUS"
[ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "the second instance emptied the trash at the session's end"
e2e_running "$E2E_FIRST" || e2e_fail "the first instance ended too"

kill -TERM "$E2E_FIRST"
e2e_wait_exit "$E2E_FIRST"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the first instance ended with status $E2E_STATUS"
e2e_trash_empty || e2e_fail "the first instance left $(e2e_trash_count) trash entries"
! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "${E2E_SCRATCH}/purgo.log" || e2e_fail "a sanitizer report"
echo PASS
