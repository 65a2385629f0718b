#!/usr/bin/env bash
# A settings store that cannot be written (here its folder is a file, which holds for root too): reading
# gives the defaults (the program starts normally); a write that is refused is told in a message box
# naming the system's reason, and the program keeps running.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session
echo "not a folder" >"${XDG_CONFIG_HOME}/Purgo"

e2e_start_purgo
e2e_wait "the tray icon" e2e_tray_icon
e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
e2e_click_control "$(e2e_window $E2E_OPTIONS)" Check1  # "Empty Recycle Bin automagically at Shutdown"
e2e_wait "the message about the option" e2e_other_window
xdotool key Return
no_other_window() { ! e2e_other_window; }
e2e_wait "the message to go" no_other_window
e2e_running "$PURGO_PID" || e2e_fail "a setting that could not be stored ended the program"
grep -q "the setting Auto was not stored in .*: Not a directory" "${E2E_SCRATCH}/purgo.log" ||
  e2e_fail "the refusal does not name the key and the reason"
grep -q "Run-time error" "${E2E_SCRATCH}/purgo.log" && e2e_fail "a run-time error"
echo PASS
