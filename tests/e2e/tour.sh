#!/usr/bin/env bash
# The program's main job on a virtual display, with screenshots of its three windows:
# start (splash), left click on the tray icon (notice; the demo trash is emptied), right
# click (options). Usage: tour.sh PROGRAM OUTPUT_FOLDER. Exits 0 only if all of it worked.
set -euo pipefail
PURGO=$(realpath "$1")
OUT=$(realpath "$2")
source "$(dirname "$0")/lib.sh"

e2e_start_session
mkdir -p "$OUT"
e2e_seed_trash 3
e2e_log "demo trash seeded: $(e2e_trash_count) entries"

e2e_start_purgo
e2e_wait "the splash window" e2e_window $E2E_SPLASH
splash=$(e2e_window $E2E_SPLASH)
e2e_wait "the tray icon" e2e_tray_icon
e2e_screenshot "$splash" "$OUT/splash.png"
e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH

# The notice shows only while the trash is emptied: a big trash keeps it up long enough
# to freeze the program (SIGSTOP) and photograph what it drew before emptying began.
e2e_seed_big_trash 60000
e2e_click "$(e2e_tray_icon)" 1
e2e_wait "the notice window" e2e_window $E2E_NOTICE
kill -STOP "$PURGO_PID"
notice=$(e2e_window $E2E_NOTICE) || { kill -CONT "$PURGO_PID"; e2e_fail "the notice went before it was photographed"; }
e2e_screenshot "$notice" "$OUT/notice.png"
kill -CONT "$PURGO_PID"
e2e_wait "the notice window to go" e2e_no_window $E2E_NOTICE
e2e_trash_empty || e2e_fail "the trash is not empty: $(e2e_trash_count) entries left"
e2e_log "trash emptied"

e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
e2e_screenshot "$(e2e_window $E2E_OPTIONS)" "$OUT/options.png"

echo "Screenshots: $OUT/splash.png $OUT/notice.png $OUT/options.png"
