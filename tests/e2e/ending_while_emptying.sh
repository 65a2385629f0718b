#!/usr/bin/env bash
# A SIGTERM while an emptying is open (the engine at work, or the message about items left behind waiting
# for OK) is handled once the call has returned, and that message does not wait for a person: the program
# ends by itself, its Auto emptying included, and only the item that cannot go stays. That item holds a
# mount (made in the program's own mount namespace), which the emptying never enters; so this needs root.
set -euo pipefail
PURGO_BINARY=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "SKIP: needs root and private mount namespaces"
  exit 77
fi
e2e_start_session

# The program in a mount namespace of its own, with a file system mounted inside the trashed folder "stuck".
PURGO="${E2E_SCRATCH}/purgo-in-namespace"
cat >"$PURGO" <<SCRIPT
#!/bin/sh
exec unshare --mount --propagation private sh -c 'mount -t tmpfs stuck "\$1" && shift && exec "\$0" "\$@"' \
  "$PURGO_BINARY" "${XDG_DATA_HOME}/Trash/files/stuck/mount" "\$@"
SCRIPT
chmod +x "$PURGO"

seed_stuck() {
  mkdir -p "${XDG_DATA_HOME}/Trash/files/stuck/mount" "${XDG_DATA_HOME}/Trash/info"
  printf '[Trash Info]\nPath=%s\nDeletionDate=2026-01-01T00:00:00\n' "${E2E_SCRATCH}/stuck" \
    >"${XDG_DATA_HOME}/Trash/info/stuck.trashinfo"
}
only_stuck_left() {
  [ "$(ls -A "${XDG_DATA_HOME}/Trash/files")" = stuck ] && [ "$(ls -A "${XDG_DATA_HOME}/Trash/info")" = stuck.trashinfo ]
}

progress_or_message() { e2e_window $E2E_PROGRESS || e2e_failure_box_up; }

#       when the signal comes   trash seeded with
cases=("failure_box_up          3"
       "progress_window_up      big")
for c in "${cases[@]}"; do
  read -r when seed <<<"$c"
  e2e_write_settings Auto=1 Splash=1
  if [ "$seed" = big ]; then e2e_seed_big_trash 150000; else e2e_seed_trash "$seed"; fi
  seed_stuck
  e2e_start_purgo
  e2e_wait "the tray icon" e2e_tray_icon
  e2e_click "$(e2e_tray_icon)" 1
  case $when in
    failure_box_up) e2e_wait "the message about the item left behind" e2e_failure_box_up ;;
    # On a fast machine the engine may be done before the window is seen: then the message is up instead.
    progress_window_up) e2e_wait "the progress window" progress_or_message ;;
  esac
  kill -TERM "$PURGO_PID"
  e2e_wait_exit "$PURGO_PID"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$when: exit status $E2E_STATUS"
  only_stuck_left || e2e_fail "$when: the trash holds $(ls -A "${XDG_DATA_HOME}/Trash/files" | head -3) ..."
  e2e_log "SIGTERM with the $when: ok"
  rm -rf "${XDG_DATA_HOME}/Trash"
done
echo PASS
