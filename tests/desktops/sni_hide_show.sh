#!/usr/bin/env bash
# "Hide system tray icon" in the options dialog unregisters the item (the panel shows nothing)
# and unticking it registers it again (the panel shows the icon).
set -euo pipefail
PURGO=$(realpath "$1")
SNI_HOST=${2:-xfce4-panel}  # the panel: see sni_lib.sh
source "$(dirname "$0")/sni_lib.sh"
sni_start_session
e2e_write_settings Splash=1

e2e_start_purgo
e2e_wait "the panel to show the icon" sni_panel_shot "${E2E_SCRATCH}/panel.png"
sni_call ContextMenu 5 5
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
dialog=$(e2e_window $E2E_OPTIONS)
hide_box() { e2e_click_control "$dialog" Check5; }  # "Hide system tray icon"

hide_box
e2e_wait "Tray=1 in Purgo.conf" e2e_setting_is Tray 1
e2e_wait "the item to be unregistered" sni_no_item
e2e_wait "the panel to show no icon" sni_panel_blank
hide_box
e2e_wait "Tray=0 in Purgo.conf" e2e_setting_is Tray 0
e2e_wait "the item to be registered again" sni_item
e2e_wait "the panel to show the icon again" sni_panel_shot "${E2E_SCRATCH}/panel.png"
if [ -n "${E2E_ARTIFACTS:-}" ]; then
  cp "${E2E_SCRATCH}/blank.png" "$E2E_ARTIFACTS/panel_icon_hidden.png"
  cp "${E2E_SCRATCH}/panel.png" "$E2E_ARTIFACTS/panel_icon_shown_again.png"
fi
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
