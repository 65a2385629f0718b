#!/usr/bin/env bash
# Another local user locks the settings' folder (mode 0755, as a folder the user made before often is) for as long as
# they like: the start, which writes a ticked box's value back, and a click in the options both go on at once.
set -euo pipefail
PURGO=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root, to lock as another user"; exit 77; }
source "$(dirname "$0")/lib.sh"
e2e_start_session
e2e_write_settings Auto=1 Splash=1
chmod 755 "$E2E_SCRATCH" "$XDG_CONFIG_HOME" "$XDG_CONFIG_HOME/Purgo"
user=$((62000 + $$ % 3000))
# flock(1) without a fork: the process it becomes holds the lock.
setpriv --reuid="$user" --regid="$user" --clear-groups flock --no-fork "$XDG_CONFIG_HOME/Purgo" sleep 600 &
E2E_PIDS+=($!)
held() { ! flock --nonblock "$XDG_CONFIG_HOME/Purgo" true; }
e2e_wait "the other user's lock on the folder" held

e2e_start_purgo
e2e_wait "the tray icon (the start not held)" e2e_tray_icon
e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
e2e_click_control "$(e2e_window $E2E_OPTIONS)" Check1  # "Empty Recycle Bin automagically at Shutdown"
e2e_wait "Auto stored as 0 (the click not held)" e2e_setting_is Auto 0
held || e2e_fail "the other user's lock went away during the test"
echo PASS
