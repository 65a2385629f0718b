#!/usr/bin/env bash
# The panel going away and coming back (its watcher name with it) brings the icon back, twice,
# without a restart of the program; the item still answers a click.
set -euo pipefail
PURGO=$(realpath "$1")
SNI_HOST=${2:-xfce4-panel}  # the panel: see sni_lib.sh
source "$(dirname "$0")/sni_lib.sh"
sni_start_session
e2e_write_settings Splash=1

e2e_start_purgo
e2e_wait "the panel to show the icon" sni_panel_shot "${E2E_SCRATCH}/panel.png"
for round in 1 2; do
  sni_stop_panel
  sni_start_panel
  e2e_wait "the item registered with restarted watcher $round" sni_item
  e2e_wait "restarted panel $round to show the icon" sni_panel_shot "${E2E_SCRATCH}/panel.png"
done
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}/panel.png" "$E2E_ARTIFACTS/panel_after_restart.png"; fi
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
e2e_seed_big_trash 40000
sni_click_item 1
e2e_wait "the notice window" e2e_window $E2E_NOTICE
e2e_wait "the notice window to go" e2e_no_window $E2E_NOTICE
e2e_trash_empty || e2e_fail "trash not empty: $(e2e_trash_count) entries"
echo PASS
