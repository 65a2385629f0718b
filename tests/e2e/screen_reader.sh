#!/usr/bin/env bash
# What a screen reader gets, read through AT-SPI as one reads it: the options dialog is a dialog named
# "Purgo" whose check boxes show the stored preferences, and Tab visits every control with exactly one
# default button at each stop; every window's focusable objects and pictures have names; while the Trash
# empties, the progress window carries a description and its bar is named, with a value inside its range.
set -euo pipefail
PURGO=$(realpath "$1")
READER="$(dirname "$(realpath "$0")")/screen_reader.py"
source "$(dirname "$0")/lib.sh"
e2e_start_session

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
e2e_seed_big_trash 300000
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
# stays up, for one reading only (a worker silent for 10 seconds would be given up).
e2e_click "$(e2e_tray_icon)" 1
e2e_wait "the worker emptying the home trash, to hold it still" e2e_stop_home_worker
E2E_PIDS+=("$E2E_HOME_WORKER")
e2e_wait "the notice" e2e_window $E2E_NOTICE
e2e_wait "the progress window" e2e_window $E2E_PROGRESS
status=0
reader progress "Emptying the Trash…" + named Purgo "Emptying Trash" + tree >"${E2E_SCRATCH}/tree.txt" || status=$?
kill -CONT "$E2E_HOME_WORKER"
[ $status -eq 0 ] || e2e_fail "the progress window, the splash or the notice as a screen reader reads them"
e2e_log "accessible tree:"
cat "${E2E_SCRATCH}/tree.txt" >&2
# Only the splash picture does something when clicked: it alone takes the focus, and offers the click.
grep -q "^  image 'Purgo splash picture' \[focusable .*actions=Press" "${E2E_SCRATCH}/tree.txt" ||
  e2e_fail "the splash picture does not offer its click"
[ "$(grep -c "^  image .*\[focusable" "${E2E_SCRATCH}/tree.txt")" -eq 1 ] || e2e_fail "a picture without a click takes the focus"
e2e_wait "the trash to be empty" e2e_trash_empty
echo PASS
