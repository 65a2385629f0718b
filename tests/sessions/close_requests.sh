#!/usr/bin/env bash
# A close request (Alt+F4 under a window manager) on the program's windows: on the shown splash it ends the
# program as Goodbye does (the Trash emptied with "Auto" ticked, the icon gone, status 0); on a second instance's
# options it ends that process only, without emptying and without touching the first instance.
set -euo pipefail
PURGO=$(realpath "$1")
CLOSE=$(realpath "$2")
source "$(dirname "$0")/../e2e/lib.sh"
e2e_start_session

# The splash, shown for its five seconds (Splash=0).
e2e_write_settings Auto=1 Splash=0
e2e_seed_trash 3
e2e_start_purgo
e2e_wait "the splash window" e2e_window $E2E_SPLASH
"$CLOSE" "$(e2e_window $E2E_SPLASH)"
e2e_wait_exit "$PURGO_PID"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "closing the splash: exit status $E2E_STATUS"
e2e_wait "the icon to go" e2e_no_tray_icon
e2e_trash_empty || e2e_fail "closing the splash with Auto=1 left $(e2e_trash_count) trash entries"
e2e_log "close request on the splash: ok"

# A second instance's options.
e2e_write_settings Auto=1 Splash=1
e2e_seed_trash 3
seeded=$(e2e_trash_count)
e2e_start_two_instances
"$CLOSE" "$(e2e_window $E2E_OPTIONS)"
e2e_wait_exit "$E2E_SECOND"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "closing the second instance's options: exit status $E2E_STATUS"
[ "$(e2e_trash_count)" -eq "$seeded" ] || e2e_fail "closing the second instance's options emptied the trash"
e2e_running "$E2E_FIRST" || e2e_fail "the first instance ended too"
e2e_tray_icon >/dev/null || e2e_fail "the first instance's icon went"
! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "${E2E_SCRATCH}/purgo.log" || e2e_fail "a sanitizer report"
e2e_log "close request on a second instance's options: ok"
echo PASS
