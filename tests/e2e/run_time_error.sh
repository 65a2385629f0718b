#!/usr/bin/env bash
# A settings store that cannot be written: reading gives the defaults (the program starts
# normally), and the first write raises the run-time error: a message box, then the
# program ends with a non-zero status.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session
echo "not a folder" >"${XDG_CONFIG_HOME}/Purgo"

e2e_start_purgo
e2e_wait "the tray icon" e2e_tray_icon
e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
e2e_click "$(e2e_window $E2E_OPTIONS)" 1 22 40  # "Empty Recycle Bin automagically at Shutdown"
e2e_wait "the run-time error message" e2e_other_window
xdotool key Return
e2e_wait_exit "$PURGO_PID"
[ "$E2E_STATUS" -ne 0 ] || e2e_fail "the program ended with status 0 after a run-time error"
grep -q "Run-time error" "${E2E_SCRATCH}/purgo.log" || e2e_fail "no run-time error reported"
echo PASS
