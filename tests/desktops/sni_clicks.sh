#!/usr/bin/env bash
# Clicks on the item in the panel: a left click makes the panel call Activate, which shows the
# notice, empties the trash and hides the notice. A right click opens the options dialog at once
# where the panel calls ContextMenu; xfce4-panel 4.18 never does: there it opens the item's D-Bus
# menu, whose one entry, named as the options dialog, opens that dialog.
set -euo pipefail
PURGO=$(realpath "$1")
SNI_HOST=${2:-xfce4-panel}  # the panel: see sni_lib.sh
source "$(dirname "$0")/sni_lib.sh"
sni_start_session
e2e_write_settings Splash=1
e2e_seed_trash 5
# A big trashed folder keeps the notice up long enough to be seen.
e2e_seed_big_trash 40000

e2e_start_purgo
e2e_wait "the panel to show the icon" sni_panel_shot "${E2E_SCRATCH}/panel.png"
sni_click_item 1
e2e_wait "the notice window" e2e_window $E2E_NOTICE
e2e_wait "the notice window to go" e2e_no_window $E2E_NOTICE
e2e_trash_empty || e2e_fail "trash not empty: $(e2e_trash_count) entries"
e2e_running "$PURGO_PID" || e2e_fail "the program ended"

if sni_host_opens_item_menus; then
  # The right click: the item's menu, with the one entry that opens the options dialog.
  sni_click_item 3
  e2e_wait "the item's menu" sni_menu_window
  import -window root "${E2E_SCRATCH}/right_click_menu.png"
  e2e_window $E2E_OPTIONS >/dev/null && e2e_fail "the options opened before their entry was chosen"
  entries=$(sni_menu_labels) || e2e_fail "the item has no D-Bus menu: $(sni_get Menu)"
  e2e_click "$(sni_menu_window)" 1
  e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
  [ "$entries" = "$(xdotool getwindowname "$(e2e_window $E2E_OPTIONS)")" ] ||
    e2e_fail "the menu's entries are '$entries', not the options dialog's caption"
  sni_menu_window >/dev/null && e2e_fail "the item's menu stayed open"
else
  # The right click opens the options at once, with no menu in their way.
  sni_click_item 3
  e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
  sni_menu_window >/dev/null && e2e_fail "the right click opened a menu too"
fi
import -window root "${E2E_SCRATCH}/right_click.png"
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}"/right_click*.png "$E2E_ARTIFACTS/"; fi
e2e_window $E2E_NOTICE >/dev/null && e2e_fail "the right click showed the notice"
# The dialog has the keyboard: Enter presses DONE.
xdotool key Return
e2e_wait "the options dialog to go" e2e_no_window $E2E_OPTIONS
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
