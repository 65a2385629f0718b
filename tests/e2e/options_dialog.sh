#!/usr/bin/env bash
# A right click on the tray icon shows the options dialog (its layout's size at 96 dpi);
# each check box writes its preference at once; "Hide system tray icon" removes
# and restores the icon at once; Enter presses "&DONE", which hides the dialog.
set -euo pipefail
PURGO=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
e2e_start_session
e2e_write_settings Splash=1 Kibbo=2

e2e_start_purgo
e2e_wait "the tray icon" e2e_tray_icon
e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH
e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
dialog=$(e2e_window $E2E_OPTIONS)
# The icon pops up no menu of its own: the right click is the program's alone. A popup (a top-level
# override-redirect window that is not a tip) mapped by the click would be up before the dialog.
for id in $(xdotool search --onlyvisible --classname '^purgo$'); do
  xwininfo -id "$id" | grep -q 'Override Redirect State: yes' &&
    xwininfo -children -id "$id" | grep -q '^  Parent window id: .*(the root window)' || continue
  xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP || e2e_fail "the right click popped up a menu"
done

# Colours by role: the boxes stand on the window's own background colour, not the button face.
e2e_screenshot "$dialog" "${E2E_SCRATCH}/options.png"
pixel() { convert "${E2E_SCRATCH}/options.png" -format "%[pixel:p{$1}]" info:; }
# Inside Check1 near its right end, and left of the frame level with Check3.
read -r left top width height <<<"$(control_place Form3.Check1)"
box=$((left + width - 12)),$((top + height / 2))
read -r left _ _ _ <<<"$(control_place Form3.Frame1)"
read -r _ top _ height <<<"$(control_place Form3.Check3)"
window=$((left / 2)),$((top + height / 2))
[ "$(pixel $box)" = "$(pixel $window)" ] || e2e_fail "a check box shows $(pixel $box) on a window of $(pixel $window)"

# A user's click only ticks and unticks; a grayed box (2) becomes unticked.
#        box     key     stored after the click
cases=("Check1  Auto    1"
       "Check2  Kibbo   0"
       "Check2  Kibbo   1"
       "Check3  Splash  0"
       "Check1  Auto    0")
for c in "${cases[@]}"; do
  read -r box key value <<<"$c"
  e2e_click_control "$dialog" "$box"
  e2e_wait "$key=$value in Purgo.conf" e2e_setting_is "$key" "$value"
done

e2e_click_control "$dialog" Check5
e2e_wait "Tray=1 in Purgo.conf" e2e_setting_is Tray 1
e2e_wait "the icon to go" e2e_no_tray_icon
e2e_click_control "$dialog" Check5
e2e_wait "Tray=0 in Purgo.conf" e2e_setting_is Tray 0
e2e_wait "the icon to come back" e2e_tray_icon

# The dialog can be moved, and keeps its place while hidden.
xdotool windowmove "$dialog" 40 30
e2e_wait "the dialog at 40,30" e2e_position_is "$dialog" 40,30

xdotool key Escape  # no cancel button: nothing happens
xdotool key Return
e2e_wait "the dialog to go" e2e_no_window $E2E_OPTIONS
e2e_window $E2E_OPTIONS >/dev/null && e2e_fail "Esc hid the dialog"

e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog again" e2e_window $E2E_OPTIONS
e2e_position_is "$(e2e_window $E2E_OPTIONS)" 40,30 || e2e_fail "the dialog came back at $(e2e_position "$(e2e_window $E2E_OPTIONS)")"
xdotool key alt+d
e2e_wait "the dialog to go after Alt+D" e2e_no_window $E2E_OPTIONS
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
