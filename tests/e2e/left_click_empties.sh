#!/usr/bin/env bash
# A left click on the tray icon shows the notice window (its layout's size at 96 dpi),
# empties the trash and hides the notice again; the program goes on running.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session
e2e_write_settings Splash=1

e2e_seed_trash 5
# A big trashed folder keeps the notice up long enough to be seen.
e2e_seed_big_trash 40000
[ -n "$(trash-list)" ] || e2e_fail "trash-list sees nothing seeded"

e2e_start_purgo
e2e_wait "the tray icon" e2e_tray_icon
e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH
e2e_click "$(e2e_tray_icon)" 1
e2e_wait "the notice window" e2e_window $E2E_NOTICE
# Frozen while it empties, the program must already have drawn the whole notice (picture and text).
kill -STOP "$PURGO_PID"
notice=$(e2e_window $E2E_NOTICE) && import -window "$notice" "${E2E_SCRATCH}/notice.png" || true
kill -CONT "$PURGO_PID"
[ -s "${E2E_SCRATCH}/notice.png" ] || e2e_fail "the notice went before it could be photographed"
colours=$(e2e_colours "${E2E_SCRATCH}/notice.png")
[ "$colours" -gt 50 ] || e2e_fail "the notice shows only $colours colours while the trash is emptied"
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}/notice.png" "$E2E_ARTIFACTS/"; fi
e2e_wait "the notice window to go" e2e_no_window $E2E_NOTICE
e2e_trash_empty || e2e_fail "trash not empty: $(e2e_trash_count) entries; trash-list: $(trash-list | head -3)"
e2e_running "$PURGO_PID" || e2e_fail "the program ended"

# An empty trash goes through the same steps: the program stays, the icon stays.
e2e_click "$(e2e_tray_icon)" 1
e2e_wait "the notice window to go" e2e_no_window $E2E_NOTICE
e2e_tray_icon >/dev/null || e2e_fail "the icon went"
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
