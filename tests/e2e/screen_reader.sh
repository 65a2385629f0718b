#!/usr/bin/env bash
# What a screen reader gets, read through AT-SPI as one reads it, under a window manager (openbox) as people have
# one: the options dialog is a dialog named "Purgo" whose check boxes show the stored preferences, whose frame
# OPTIONS holds the four boxes and the link (a link that opens the page), each box labelled by it, and Tab visits
# every control with exactly one default button at each stop; every window's focusable objects and pictures have
# names, and the splash picture is a link; while the Trash empties, the progress window comes up above the notice
# as the active window with the keyboard on Cancel, and is announced so; it carries a description, its bar is named
# and read-only; Tab stays on Cancel and Space presses it at once, and what was not emptied stays.
set -euo pipefail
PURGO=$(realpath "$1")
READER="$(dirname "$(realpath "$0")")/screen_reader.py"
source "$(dirname "$0")/lib.sh"
e2e_start_session
e2e_start_window_manager

# The accessibility bus of this session, announced on its private session bus; the program joins it at start.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"${E2E_SCRATCH}/at-spi.log" 2>&1 &
E2E_PIDS+=($!)
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress; }
e2e_wait "the accessibility bus" a11y_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Debian's own interpreter, which has the AT-SPI bindings (another python3 may come first on PATH).
reader() { /usr/bin/python3 "$READER" "$@"; }
e2e_fail_details() { echo "--- accessible tree"; reader tree; }

e2e_write_settings Splash=0 Kibbo=0 Auto=2 Tray=0
e2e_seed_folders 8 30000
e2e_start_purgo
e2e_wait "the tray icon" e2e_tray_icon
# A window once shown stays in the tree while hidden: the splash is read at the end, after its time is up.
reader has-window Purgo frame || e2e_fail "no window (AT-SPI frame) named Purgo"
e2e_wait "the splash window to go" e2e_no_window $E2E_SPLASH

e2e_click "$(e2e_tray_icon)" 3
e2e_wait "the options dialog" e2e_window $E2E_OPTIONS
reader options "${XDG_CONFIG_HOME}/Purgo/Purgo.conf" || e2e_fail "the options dialog as a screen reader reads it"
xdotool key Return
e2e_wait "the options dialog to go" e2e_no_window $E2E_OPTIONS

# The emptying is held while the tree is read: its worker stopped as soon as it is seen, so the progress window
# stays up. What a screen reader announces is heard from before the click on.
/usr/bin/python3 "$READER" listen "${E2E_SCRATCH}/announced.txt" 2>"${E2E_SCRATCH}/listener.log" &
E2E_PIDS+=($!)
e2e_wait "the listener" grep -q listening "${E2E_SCRATCH}/announced.txt"
e2e_click "$(e2e_tray_icon)" 1
e2e_wait "the worker emptying the home trash, to hold it still" e2e_stop_home_worker
E2E_PIDS+=("$E2E_HOME_WORKER")
e2e_wait "the notice" e2e_window $E2E_NOTICE
e2e_wait "the progress window" e2e_window $E2E_PROGRESS
import -window root "${E2E_SCRATCH}/progress.png"
status=0
reader progress "Emptying the Trash…" + announced "${E2E_SCRATCH}/announced.txt" "Emptying Trash" Cancel \
  + named Purgo "Emptying Trash" + tree >"${E2E_SCRATCH}/tree.txt" || status=$?
[ $status -ne 0 ] || reader cancel-keys || status=$?
# Taken or not, the worker is let go: a press that was dropped shows as a Trash emptied to the end.
kill -CONT "$E2E_HOME_WORKER" 2>/dev/null || true
e2e_log "announced:"
cat "${E2E_SCRATCH}/announced.txt" >&2
[ $status -eq 0 ] || e2e_fail "the progress window, the splash or the notice as a screen reader reads them"
e2e_log "accessible tree:"
cat "${E2E_SCRATCH}/tree.txt" >&2
if [ -n "${E2E_ARTIFACTS:-}" ]; then cp "${E2E_SCRATCH}/progress.png" "$E2E_ARTIFACTS/"; fi
# Only the splash picture does something when clicked: it alone takes the focus, and it is a link that offers the click.
grep -q "^  link 'Purgo splash picture' \[focusable .*actions=Press" "${E2E_SCRATCH}/tree.txt" ||
  e2e_fail "the splash picture is not a link that offers its click"
[ "$(grep -c "^  image .*\[focusable" "${E2E_SCRATCH}/tree.txt")" -eq 0 ] || e2e_fail "a picture without a click takes the focus"
e2e_wait "the message about what stayed" e2e_failure_box_up
[ "$(e2e_folders_left)" -gt 0 ] || e2e_fail "every folder went although the emptying was cancelled"
echo PASS
