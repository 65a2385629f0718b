#!/usr/bin/env bash
# Clicks on the item in the panel: a left click makes the panel call Activate, which shows the
# notice, empties the trash and hides the notice. xfce4-panel 4.18 never calls ContextMenu: a right
# click on an item without a D-Bus menu opens the panel's own menu, so the program's options are
# reached there only through hosts that call ContextMenu (checked in sni_protocol.sh).
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/sni_lib.sh"
sni_start_session
e2e_write_settings Splash=1
e2e_seed_trash 5
# A big trashed folder keeps the notice up long enough to be seen.
e2e_seed_big_trash 40000

e2e_start_purgo
e2e_wait "the panel to show the icon" sni_panel_shot "${E2E_SCRATCH}/panel.png"
e2e_click "$(sni_panel)" 1
e2e_wait "the notice window" e2e_window $E2E_NOTICE
e2e_wait "the notice window to go" e2e_no_window $E2E_NOTICE
e2e_trash_empty || e2e_fail "trash not empty: $(e2e_trash_count) entries"
e2e_running "$PURGO_PID" || e2e_fail "the program ended"

# The right click: the panel's menu, not the program's options; the program carries on.
e2e_click "$(sni_panel)" 3
# The menu ("Status Tray Plugin": Properties, Move, Remove, Panel) belongs to the plugin's process.
panel_menu() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^wrapper-2.0$' 2>/dev/null); do
    xwininfo -id "$id" | awk '/^  Height:/ {h=$2} END {exit !(h > 60)}' || continue
    import -window root "${E2E_SCRATCH}/right_click.png" && return 0
  done
  return 1
}
e2e_wait "the panel's menu" panel_menu
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}/right_click.png" "$E2E_ARTIFACTS/"; fi
e2e_window $E2E_OPTIONS >/dev/null && e2e_fail "a right click in xfce4-panel opened the options"
xdotool key Escape
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
