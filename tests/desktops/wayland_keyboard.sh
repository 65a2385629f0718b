#!/usr/bin/env bash
# The options dialog from the keyboard under Wayland. Weston's headless back end has no input
# devices, so this case runs weston on its X11 back end (its output a window on the test's X
# display), where keys typed into that window reach the focused Wayland client: Esc does nothing,
# Enter presses "&DONE", Alt+D does too, Tab and Space tick a check box.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/sni_lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
sni_start_session
e2e_write_settings Splash=1

wl_start_compositor x11 --width=800 --height=600
output() { xwininfo -root -tree | awk '/"Weston Compositor - screen0"/ {print $1; found = 1; exit} END {exit !found}'; }
e2e_wait "the compositor's window" output
e2e_point_at "$(output)"  # no window manager: the keyboard follows the pointer
wl_start_purgo
e2e_wait "the program's item on the bus" sni_item

open_options() {
  sni_call ContextMenu 5 5
  e2e_wait "the options dialog" wl_window $E2E_OPTIONS
  # The compositor gives the new window the keyboard.
  e2e_wait "the keyboard focus" grep -q 'wl_keyboard@[0-9]*\.enter' "$WL_LOG"
}
open_options
if [ -n "${E2E_ARTIFACTS:-}" ]; then import -window "$(output)" "$E2E_ARTIFACTS/wayland_options.png"; fi
xdotool key Escape  # no cancel button: nothing happens
# The focus starts on &DONE; two Tabs (past &Unload Purgo) reach the first check box.
xdotool key Tab Tab space
e2e_wait "Auto=1 from Tab and Space" e2e_setting_is Auto 1
wl_window $E2E_OPTIONS || e2e_fail "Esc hid the dialog"
xdotool key Return
e2e_wait "the dialog to go on Enter" wl_no_window $E2E_OPTIONS
open_options
xdotool key alt+d
e2e_wait "the dialog to go on Alt+D" wl_no_window $E2E_OPTIONS
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
