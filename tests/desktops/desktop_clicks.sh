#!/usr/bin/env bash
# A desktop's tray as its user meets it: the icon shows, a left click empties the Trash, and again right after,
# and a right click reaches the options with the keyboard in them. How each click is made (on the icon, or on
# the entry of the item's menu) is the desktop's profile's (hosts/).
# Usage: desktop_clicks.sh PURGO DESKTOP
set -euo pipefail
PURGO=$(realpath "$1")
DESKTOP=$2
source "$(dirname "$0")/desktop_lib.sh"
desktop_start_session
e2e_write_settings Splash=1

e2e_start_purgo
if [ "$DESKTOP_TRAY" = sni ]; then e2e_wait "the program's item registered with the watcher" sni_item; fi
e2e_wait "the tray to show the icon" desktop_icon "${E2E_SCRATCH}/tray.png"
desktop_artifact "${E2E_SCRATCH}/tray.png" tray.png
desktop_screen "${E2E_SCRATCH}/screen.png"
desktop_artifact "${E2E_SCRATCH}/screen.png" screen.png
if [ "$DESKTOP_TIPS" = 1 ]; then
  # The tip, where the host shows tips: the pointer on the icon makes something appear beside it.
  xdotool mousemove --sync 1 1
  desktop_around_icon "${E2E_SCRATCH}/closed.png"
  xdotool mousemove --sync $DESKTOP_ICON_AT
  e2e_wait "the tool tip" desktop_menu_opened "${E2E_SCRATCH}/closed.png"
  desktop_screen "${E2E_SCRATCH}/tip.png"
  desktop_artifact "${E2E_SCRATCH}/tip.png" tip.png
  xdotool mousemove --sync 1 1
  e2e_wait "the tool tip to go" desktop_menu_closed "${E2E_SCRATCH}/closed.png"
fi
if [ "$DESKTOP_TRAY" = sni ]; then
  sni_get ToolTip | grep -qF "'$SNI_TIP'" || e2e_fail "the item's tool tip is $(sni_get ToolTip)"
fi

for round in 1 2; do
  e2e_seed_trash 3
  e2e_seed_big_trash 40000 # keeps the notice up long enough to be seen
  desktop_left_click "${E2E_SCRATCH}/left_menu.png"
  e2e_wait "the notice window ($round)" desktop_notice_shown $round
  e2e_wait "the notice window to go ($round)" e2e_no_window $E2E_NOTICE
  e2e_wait "the trash to be empty after left click $round" e2e_trash_empty
  e2e_window $E2E_OPTIONS >/dev/null && e2e_fail "left click $round opened the options"
done
[ ! -f "${E2E_SCRATCH}/left_menu.png" ] || desktop_artifact "${E2E_SCRATCH}/left_menu.png" left_click_menu.png

e2e_seed_trash 2
desktop_right_click "${E2E_SCRATCH}/right_menu.png"
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
[ ! -f "${E2E_SCRATCH}/right_menu.png" ] || desktop_artifact "${E2E_SCRATCH}/right_menu.png" right_click_menu.png
[ "$(e2e_trash_count)" -gt 0 ] || e2e_fail "the right click emptied the trash"
e2e_window $E2E_NOTICE >/dev/null && e2e_fail "the right click showed the notice"
# The dialog has the keyboard: Enter presses DONE.
e2e_wait "the options dialog to have the keyboard" desktop_focus_in_options
desktop_screen "${E2E_SCRATCH}/options.png"
desktop_artifact "${E2E_SCRATCH}/options.png" options.png
if [ "$DESKTOP_INPUT" = pointer ]; then # (headless sway has no keyboard to press it with)
  xdotool key Return
  e2e_wait "the options dialog to go on Enter" e2e_no_window $E2E_OPTIONS
fi
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
