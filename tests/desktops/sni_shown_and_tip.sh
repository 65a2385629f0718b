#!/usr/bin/env bash
# Under a StatusNotifierItem host (a panel's status tray on a private bus), the icon is an
# item registered with the watcher, the panel shows it, and hovering it shows the program's tip.
set -euo pipefail
PURGO=$(realpath "$1")
SNI_HOST=${2:-xfce4-panel}  # the panel: see sni_lib.sh
source "$(dirname "$0")/sni_lib.sh"
sni_start_session
e2e_write_settings Splash=1

sni_panel_blank || e2e_fail "the panel shows a picture before the program runs"
e2e_start_purgo
e2e_wait "the program's item registered with the watcher" sni_item
e2e_wait "the panel to show the icon" sni_panel_shot "${E2E_SCRATCH}/panel.png"
# On a desktop with a watcher the XEmbed tray is not used: nothing docks as an X window.
e2e_no_tray_icon || e2e_fail "an XEmbed icon docked too"

# The panel's tool tip, which it builds from the item's ToolTip title.
panel=$(sni_panel)
e2e_point_at "$panel" 2 2
e2e_point_at "$panel" $(sni_item_point)
e2e_wait "the panel's tool tip" sni_tooltip "${E2E_SCRATCH}/tooltip.png"
sni_get ToolTip | grep -qF "'$SNI_TIP'" || e2e_fail "the item's tool tip is $(sni_get ToolTip)"
sni_get Title | grep -qF "'Purgo'" || e2e_fail "the item's title is $(sni_get Title)"
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}/panel.png" "${E2E_SCRATCH}/tooltip.png" "$E2E_ARTIFACTS/"; fi
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
