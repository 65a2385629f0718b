#!/usr/bin/env bash
# A desktop without any tray (GNOME Shell as Debian installs it): the program says so once, in a desktop
# notification, and both jobs stay within reach. The menu entry's action "Empty the Recycle Bin", launched
# as the desktop launches it (GIO, as GNOME's dash and app grid do), starts the program when it is not running
# and empties, and reaches the running program when it is, without a second copy; a second start opens the
# options. Once a tray appears (the extension enabled), the icon shows.
# Usage: desktop_no_tray.sh PURGO DESKTOP-ENTRY
set -euo pipefail
PURGO=$(realpath "$1")
ENTRY=$(realpath "$2")
DESKTOP=gnome-shell-bare
source "$(dirname "$0")/desktop_lib.sh"
desktop_start_session
e2e_write_settings Splash=1
sni_lacks_name "$SNI_WATCHER" || e2e_fail "the desktop has a StatusNotifierWatcher"

# The notifications the desktop is asked to show.
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  >"${E2E_SCRATCH}/notify.log" 2>&1 &
E2E_PIDS+=($!)
e2e_wait "the bus monitor" grep -q NameAcquired "${E2E_SCRATCH}/notify.log"

# The entry's commands find the program on the PATH; each start leaves its process id and, once it ends, its status.
mkdir -p "${E2E_SCRATCH}/bin"
cat >"${E2E_SCRATCH}/bin/purgo" <<SCRIPT
#!/bin/sh
"$PURGO" "\$@" >>"${E2E_SCRATCH}/purgo.log" 2>&1 &
echo \$! >>"${E2E_SCRATCH}/starts"
wait \$!
echo \$? >>"${E2E_SCRATCH}/ends"
SCRIPT
chmod +x "${E2E_SCRATCH}/bin/purgo"
export PATH="${E2E_SCRATCH}/bin:$PATH"
launch_action() {
  /usr/bin/python3 -c 'import sys, gi; gi.require_version("Gio", "2.0"); from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
assert sys.argv[2] in info.list_actions(), info.list_actions()
info.launch_action(sys.argv[2], None)' "$ENTRY" empty-trash
}
count() { [ -f "${E2E_SCRATCH}/$1" ] && wc -l <"${E2E_SCRATCH}/$1" || echo 0; }
count_is() { [ "$(count "$1")" -eq "$2" ]; }

# Not running: the action starts the program, which empties.
e2e_seed_trash 3
e2e_seed_big_trash 40000
launch_action
e2e_wait "the program started by the action" count_is starts 1
PURGO_PID=$(head -n1 "${E2E_SCRATCH}/starts")
E2E_PIDS+=($PURGO_PID)
e2e_wait "the notice window" e2e_window $E2E_NOTICE
e2e_wait "the notice window to go" e2e_no_window $E2E_NOTICE
e2e_trash_empty || e2e_fail "trash not empty after the action: $(e2e_trash_count) entries"
e2e_running "$PURGO_PID" || e2e_fail "the program started by the action ended"

# The user is told, once, that there is no icon.
e2e_wait "the notification that there is no icon" grep -qF 'Purgo has no icon on this desktop' "${E2E_SCRATCH}/notify.log"
e2e_wait "the shell to show it" desktop_notification_shown
import -window root "${E2E_SCRATCH}/no_tray.png"
desktop_artifact "${E2E_SCRATCH}/no_tray.png" no_tray_notification.png

# Running: the action reaches it, and the command it started ends at once, successfully.
e2e_seed_trash 3
e2e_seed_big_trash 40000
launch_action
e2e_wait "the action's command to end" count_is ends 1
count_is starts 2 || e2e_fail "the action started $(count starts) programs"
[ "$(tail -n1 "${E2E_SCRATCH}/ends")" = 0 ] || e2e_fail "the action's command ended with status $(tail -n1 "${E2E_SCRATCH}/ends")"
e2e_wait "the trash to be emptied by the running program" e2e_trash_empty
e2e_window $E2E_OPTIONS >/dev/null && e2e_fail "the action opened the options: a second copy"

# A second start opens the options.
e2e_start_purgo
second=$PURGO_PID
PURGO_PID=$(head -n1 "${E2E_SCRATCH}/starts")
e2e_wait "the second start's options" e2e_window $E2E_OPTIONS
e2e_wait "the options dialog to have the keyboard" desktop_focus_in_options
xdotool key Return
e2e_wait_exit "$second"
# (The shell's notification service passes each call on to the shell: only calls to the service count.)
told() { grep -c 'destination=org.freedesktop.Notifications .*member=Notify' "${E2E_SCRATCH}/notify.log"; }
[ "$(told)" -eq 1 ] || e2e_fail "told $(told) times that there is no icon"

# A tray appears: the icon with it.
gnome_extension_enabled 1
e2e_wait "the extension's tray to host items" sni_host_registered
e2e_wait "the program's item" sni_item
e2e_wait "the tray to show the icon" desktop_icon "${E2E_SCRATCH}/tray.png"
import -window root "${E2E_SCRATCH}/tray_appeared.png"
desktop_artifact "${E2E_SCRATCH}/tray_appeared.png" tray_appeared.png
e2e_running "$PURGO_PID" || e2e_fail "the program ended"
echo PASS
