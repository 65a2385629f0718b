#!/usr/bin/env bash
# Enter typed the moment the options dialog is mapped presses "&DONE", as it would a second
# later: a keystroke is never lost while the program has not yet caught up with its new window.
# The program is frozen (SIGSTOP) as soon as the X server maps the dialog, Enter is typed, and
# the program goes on: the key goes where the keyboard focus was at the moment of mapping, as
# on a busy machine. The pointer rests away from the dialog, so only the focus can carry the key.
# Each case runs several rounds: a second start of the program, and a right click on the icon.
set -euo pipefail
PURGO=$(realpath "$1")
ROUNDS=${2:-5}
source "$(dirname "$0")/lib.sh"
e2e_start_session
e2e_write_settings Splash=1

e2e_start_purgo
first=$PURGO_PID
e2e_wait "the tray icon" e2e_tray_icon
e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH

# is_dialog WINDOW: whether an X window (hex id) is the program's options dialog.
is_dialog() {
  xprop -id "$1" WM_CLASS 2>/dev/null | grep -q '"purgo"' &&
    xwininfo -id "$1" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {exit !(w "x" h == "'$E2E_OPTIONS'")}'
}

# enter_when_mapped PID: waits for the dialog to be mapped (other windows, such as a tip, are let
# pass), then, with PID frozen, checks that it already has the keyboard focus and types Enter.
enter_when_mapped() {
  local window
  while :; do
    vd_watch_for "MapNotify event*" "$1" || e2e_fail "round $round: the dialog was not mapped"
    vd_watch_line || e2e_fail "round $round: no details of the mapped window"
    window=$(grep -o 'window 0x[0-9a-f]*' <<<"$VD_WATCH_LINE" | cut -d' ' -f2)
    kill -STOP "$1"
    is_dialog "$window" && break
    kill -CONT "$1"
  done
  [ "$(xdotool getwindowfocus)" = "$((window))" ] ||
    { kill -CONT "$1"; e2e_fail "round $round: the dialog was mapped without the keyboard focus"; }
  xdotool key Return
  kill -CONT "$1"
  vd_watch_end
}

for ((round = 1; round <= ROUNDS; round++)); do
  # A second start shows its dialog; DONE ends it.
  xdotool mousemove 2 760
  vd_watch_root substructure || e2e_fail "cannot watch the screen"
  e2e_start_purgo
  second=$PURGO_PID
  enter_when_mapped "$second"
  e2e_wait "round $round: Enter to end the second start (a lost key leaves its dialog up)" e2e_ended "$second"
  e2e_wait_exit "$second"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "round $round: the second start ended with status $E2E_STATUS"

  # A right click on the icon shows the dialog; DONE hides it. The pointer stays on the icon.
  vd_watch_root substructure || e2e_fail "cannot watch the screen"
  e2e_click "$(e2e_tray_icon)" 3
  enter_when_mapped "$first"
  e2e_wait "round $round: Enter to hide the dialog (a lost key leaves it up)" e2e_no_window $E2E_OPTIONS
done
e2e_running "$first" || e2e_fail "the first instance ended"
echo PASS
