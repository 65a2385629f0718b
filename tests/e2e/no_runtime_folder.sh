#!/usr/bin/env bash
# No XDG_RUNTIME_DIR (a login without pam_systemd, su, some containers): the instance lock lives in the user's home,
# where no other user can make it first. Here another user has made /tmp/purgo-<uid>, the folder a lock in /tmp would
# take: a second start still opens only the options of the first, and the Trash has one icon. The program runs as a
# throw-away user of its own (the test needs root), as the other user cannot be the same one.
set -euo pipefail
PURGO=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root, to run the program as a user of its own"; exit 77; }
source "$(dirname "$0")/lib.sh"
e2e_start_session --no-tray
vd_stop
vd_start --tray --open || e2e_fail "no virtual desktop open to another user"
user=$((62000 + $$ % 3000))
chown -R "$user:$user" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
chmod 755 "$E2E_SCRATCH"
mkdir -p "/tmp/purgo-$user"  # made first by another user (root here), as anybody could
chmod 700 "/tmp/purgo-$user"
# Qt makes /tmp/runtime-<name> without a runtime folder (a user without a name gets "/tmp/runtime-"): one of this
# user's goes too.
forget_user() {
  rm -rf "/tmp/purgo-$user"
  if [ "$(stat -c %u /tmp/runtime- 2>/dev/null)" = "$user" ]; then rm -rf /tmp/runtime-; fi
}
trap 'forget_user; e2e_cleanup' EXIT
unset XDG_RUNTIME_DIR
# The run's session bus is root's: this user has none (and so an XEmbed tray icon).
export DBUS_SESSION_BUS_ADDRESS="unix:path=${E2E_SCRATCH}/no-session-bus"
as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups "$@"; }
start_as_user() {
  as_user "$PURGO" >>"${E2E_SCRATCH}/purgo.log" 2>&1 &
  PURGO_PID=$!
  E2E_PIDS+=($PURGO_PID)
}
e2e_write_settings Splash=1
chown -R "$user:$user" "$XDG_CONFIG_HOME"
start_as_user
first=$PURGO_PID
e2e_wait "the tray icon" e2e_tray_icon
start_as_user
second=$PURGO_PID
e2e_wait "the second start's options" e2e_window $E2E_OPTIONS
icons=$(xwininfo -tree -id "$(e2e_tray_panel)" | grep -c '("purgo" "Purgo")' || true)
[ "$icons" -eq 1 ] || e2e_fail "$icons icons in the tray: the second start did not see the first"
e2e_running "$first" || e2e_fail "the first instance ended"
[ -d "$HOME/.cache/purgo" ] || e2e_fail "no lock folder in the home"
[ -z "$(ls -A "/tmp/purgo-$user")" ] || e2e_fail "the lock went to /tmp"
e2e_click_control "$(e2e_window $E2E_OPTIONS)" Command2  # DONE
e2e_wait_exit "$second"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the second start ended with status $E2E_STATUS"
echo PASS
