#!/usr/bin/env bash
# The program's diagnostics are silent by default and turned on by the logging rules, one category at a time: under
# a panel (xfce4-panel's status tray on a private bus) a run without QT_LOGGING_RULES logs no line of any purgo.*
# category, and a run with "purgo.tray.debug=true" names the right-click route chosen for the host with the
# watcher's program, and the icon's kind, while purgo.session stays silent. Each run ends on SIGTERM, which
# purgo.session would report.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/sni_lib.sh"
sni_start_session
e2e_write_settings Splash=1

# run RULES LOG: the program with those logging rules ("" for none: the session has cleared the caller's) until its
# item is up, then ended by SIGTERM.
run() {
  : >"${E2E_SCRATCH}/purgo.log"
  QT_LOGGING_RULES=$1 e2e_start_purgo
  e2e_wait "the program's item" sni_item
  # The item's menu is made with it: the program has chosen its route once it answers for the menu.
  e2e_wait "the program to answer" sni_get Menu
  kill -TERM "$PURGO_PID"
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "the program ended with status $E2E_STATUS on SIGTERM"
  cp "${E2E_SCRATCH}/purgo.log" "$2"
}

run "" "${E2E_SCRATCH}/quiet.log"
! grep '^purgo\.' "${E2E_SCRATCH}/quiet.log" || e2e_fail "diagnostics without logging rules"

run "purgo.tray.debug=true" "${E2E_SCRATCH}/tray.log"
grep -q '^purgo\.tray: right-click route MenuEntryOnly for the StatusNotifierWatcher of process [0-9]*, program ".*/xfce4/panel/wrapper-2\.0" (the table.s host "/xfce4/panel/")$' \
  "${E2E_SCRATCH}/tray.log" || e2e_fail "no purgo.tray line naming the route and the watcher's program: $(cat "${E2E_SCRATCH}/tray.log")"
grep -q '^purgo\.tray: the icons are StatusNotifierItems' "${E2E_SCRATCH}/tray.log" ||
  e2e_fail "no purgo.tray line naming the icon's kind: $(cat "${E2E_SCRATCH}/tray.log")"
! grep '^purgo\.session' "${E2E_SCRATCH}/tray.log" || e2e_fail "purgo.session logged under purgo.tray's rule"
echo PASS
