#!/usr/bin/env bash
# The desktop's shell or panel restarted, twice: each time the icon comes back once (one item of the program's
# on the watcher, no stale one beside it; one icon in the tray), and it still empties on a left click.
# Usage: desktop_restart.sh PURGO DESKTOP
set -euo pipefail
PURGO=$(realpath "$1")
DESKTOP=$2
source "$(dirname "$0")/desktop_lib.sh"
desktop_start_session
e2e_write_settings Splash=1

e2e_start_purgo
e2e_wait "the tray to show the icon" desktop_icon "${E2E_SCRATCH}/tray.png"
watched_items() {
  gdbus call --session --dest $SNI_WATCHER --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get $SNI_WATCHER RegisteredStatusNotifierItems | grep -o "'[^']*'" | wc -l
}
for round in 1 2; do
  desktop_stop_shell
  DESKTOP_SEEN_AT=""
  desktop_start_shell
  if [ "$DESKTOP_TRAY" = sni ]; then e2e_wait "the item registered again ($round)" sni_item; fi
  e2e_wait "the icon back after restart $round" desktop_icon "${E2E_SCRATCH}/tray.png"
  # Registrations come from the event loop; what the program does about one restart is done once the
  # program has answered a call made after it.
  if [ "$DESKTOP_TRAY" = sni ]; then
    e2e_wait "the program to answer" sni_get Status
    [ "$(watched_items)" -eq 1 ] || e2e_fail "the watcher lists $(watched_items) items after restart $round"
  fi
  [ "$(desktop_icon_count)" -eq 1 ] || e2e_fail "the tray shows $(desktop_icon_count) icons after restart $round"
done
desktop_artifact "${E2E_SCRATCH}/tray.png" tray_after_restart.png
e2e_seed_trash 3
e2e_seed_big_trash 40000
desktop_left_click "${E2E_SCRATCH}/left_menu.png"
e2e_wait "the notice window" e2e_window $E2E_NOTICE
e2e_wait "the notice window to go" e2e_no_window $E2E_NOTICE
e2e_trash_empty || e2e_fail "trash not empty: $(e2e_trash_count) entries"
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
