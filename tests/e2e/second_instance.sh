#!/usr/bin/env bash
# A second start shows only the options dialog, with "&Unload Purgo" disabled, and ends on
# "&DONE" without touching the first instance. A killed first instance leaves no lock behind.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session
e2e_write_settings Splash=1

e2e_start_two_instances
e2e_window $E2E_SPLASH >/dev/null && e2e_fail "the second instance showed its splash"
# Were "&Unload Purgo" enabled, Alt+U would hide the dialog behind a question that Alt+D cannot answer.
xdotool key alt+u
xdotool key alt+d
e2e_wait_exit "$E2E_SECOND"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the second instance ended with status $E2E_STATUS"
e2e_running "$E2E_FIRST" || e2e_fail "the first instance ended too"
e2e_tray_icon >/dev/null || e2e_fail "the first instance's icon went"

# The lock of a killed instance is free at once: the next start is a first instance again.
kill -KILL "$E2E_FIRST"
e2e_wait_exit "$E2E_FIRST"
e2e_wait "the icon of the killed instance to go" e2e_no_tray_icon
e2e_write_settings
e2e_start_purgo
e2e_wait "the new first instance's splash" e2e_window $E2E_SPLASH
e2e_wait "its tray icon" e2e_tray_icon
echo PASS
