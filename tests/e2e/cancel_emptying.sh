#!/usr/bin/env bash
# Cancel in the progress window, under a tray host (trayer: XEmbed) or the StatusNotifierItem panel
# (xfce4-panel): the emptying stops at once although its worker would never finish by itself (it is held
# still), the message about what stayed names the Trash, the worker is gone, and what was not emptied stays.
# Usage: cancel_emptying.sh PURGO trayer|sni
set -euo pipefail
PURGO=$(realpath "$1")
HOST=${2:-trayer}
if [ "$HOST" = sni ]; then
  source "$(dirname "$0")/../desktops/sni_lib.sh"
  sni_start_session
else
  source "$(dirname "$0")/lib.sh"
  e2e_start_session
fi
readonly CANCEL_X=323 CANCEL_Y=98

e2e_write_settings Splash=1
e2e_seed_trash 3
e2e_seed_big_trash 300000
e2e_start_purgo
if [ "$HOST" = sni ]; then
  e2e_wait "the panel to show the icon" sni_panel_shot "${E2E_SCRATCH}/panel.png"
  e2e_click "$(sni_panel)" 1
else
  e2e_wait "the tray icon" e2e_tray_icon
  e2e_click "$(e2e_tray_icon)" 1
fi
# The worker is held still as soon as it is seen: only Cancel can end this emptying before the program gives
# the worker up (a big folder keeps it busy for longer than it takes to find it).
e2e_wait "the worker emptying the home trash, to hold it still" e2e_stop_home_worker
e2e_wait "the progress window" e2e_window $E2E_PROGRESS
import -window root "${E2E_SCRATCH}/progress.png"
progress=$(e2e_window $E2E_PROGRESS) || e2e_fail "the progress window went before Cancel was pressed"
e2e_click "$progress" 1 $CANCEL_X $CANCEL_Y
e2e_wait "the message about what stayed" e2e_failure_box_up
import -window root "${E2E_SCRATCH}/cancelled.png"
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}"/{progress,cancelled}.png "$E2E_ARTIFACTS/"; fi
e2e_no_window $E2E_PROGRESS || e2e_fail "the progress window stayed"
e2e_wait "the worker to be gone" e2e_no_home_worker
# A folder is taken out of files/ (into the can's private folder, with its .trashinfo) before its emptying begins:
# what a cancel leaves of it stays there, listed by no file manager, until the next emptying.
left=$(find "${XDG_DATA_HOME}/Trash/files" "${XDG_DATA_HOME}/Trash/expunged" -type f 2>/dev/null | wc -l)
[ "$left" -gt 0 ] || e2e_fail "the trash was emptied although the emptying was cancelled"
[ -d "${XDG_DATA_HOME}/Trash/files/big" ] || [ -n "$(ls -A "${XDG_DATA_HOME}/Trash/expunged" 2>/dev/null)" ] ||
  e2e_fail "the big folder went although the emptying was cancelled"
# The message does not wait for a person when the program is asked to end.
kill -TERM "$PURGO_PID"
e2e_wait_exit "$PURGO_PID"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS"
echo PASS
